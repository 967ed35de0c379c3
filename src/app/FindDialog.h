#pragma once
// The find command: a dialog built afresh at every Ctrl+F from a state that
// lasts the whole run (search text, options, history). It searches the
// pane it was given, towards the end ("Find", "Down") or the start ("Up",
// "Previous"), going on from the other end when "Wrap at the end of file" is
// checked. A search that finds nothing says so inside the dialog.

#include "panes/PaneSearch.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TTextPane;

struct TFindState
{
    QString text;
    bool caseSensitive = false;
    bool expression = false;
    bool closeIfFound = false;
    bool wholeWord = false;
    bool wrap = false;
    bool up = false;
    QStringList history;

    // The options of the last search, in the given direction (F3, Shift+F3).
    TFindOptions Options(bool searchUp) const
    {
        return {.caseSensitive = caseSensitive,
                .regularExpression = expression,
                .wholeWord = wholeWord,
                .up = searchUp,
                .wrap = wrap};
    }
};

class TFindDialog : public QDialog
{
    Q_OBJECT
public:
    static inline const QString kSearching = QStringLiteral("Searching... (Esc cancels)");
    static inline const QString kNotFound = QStringLiteral("Not found");
    static inline const QString kStopped = QStringLiteral("Search stopped");

    TFindDialog(TTextPane *pane, TFindState &state, QWidget *parent = nullptr);

    QComboBox *FindWhat() const { return fFindWhat; }
    QCheckBox *CaseSensitive() const { return fCaseSensitive; }
    QCheckBox *Expression() const { return fExpression; }
    QCheckBox *CloseIfFound() const { return fCloseIfFound; }
    QCheckBox *WholeWord() const { return fWholeWord; }
    QCheckBox *Wrap() const { return fWrap; }
    QRadioButton *Up() const { return fUp; }
    QRadioButton *Down() const { return fDown; }
    QPushButton *FindButton() const { return fFindButton; }
    QPushButton *PreviousButton() const { return fPreviousButton; }
    QPushButton *CloseButton() const { return fCloseButton; }
    // What a search came to when it found nothing; kSearching while one runs.
    QLabel *NotFound() const { return fNotFound; }
    bool Searching() const { return fSearching; }

    void FindClick();
    void PreviousClick();
    // Escape stops a running search; otherwise it closes the dialog.
    void reject() override;

protected:
    void done(int result) override;  // keeps the state on every way of closing

private:
    TFindOptions options(bool up) const;
    void updateButtons();
    void search(bool up);

    TTextPane *fPane;
    TFindState &fState;
    QComboBox *fFindWhat = nullptr;
    QCheckBox *fCaseSensitive = nullptr;
    QCheckBox *fExpression = nullptr;
    QCheckBox *fCloseIfFound = nullptr;
    QCheckBox *fWholeWord = nullptr;
    QCheckBox *fWrap = nullptr;
    QRadioButton *fUp = nullptr;
    QRadioButton *fDown = nullptr;
    QPushButton *fFindButton = nullptr;
    QPushButton *fPreviousButton = nullptr;
    QPushButton *fCloseButton = nullptr;
    QLabel *fNotFound = nullptr;
    bool fSearching = false;
    bool fStop = false;        // asked to stop the running search
    bool fCloseAfter = false;  // Close was pressed during a search
};
