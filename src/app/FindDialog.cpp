/*
 * Shows a fixed-size Find dialog that is filled from a TFindState kept across the whole run, and
 * searches one TTextPane. Find, Previous and Close lead into search(), which calls the pane's
 * FindText with a callback that runs between search slices. That callback handles pending events,
 * so Escape and Close can stop a long search while it runs. fSearching, fStop and fCloseAfter
 * carry that state between the callback, the buttons and reject(). done() writes the options back
 * to the shared state on every way of closing.
 */
#include "app/FindDialog.h"

#include "panes/TextPane.h"
#include "platform/Guarded.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

TFindDialog::TFindDialog(TTextPane *pane, TFindState &state, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), fPane(pane), fState(state)
{
    setWindowTitle(QStringLiteral("Find"));
    // Every widget is placed at absolute coordinates with no layout, so a change of size means
    // moving the coordinates by hand.
    setFixedSize(445, 180);

    auto *label = new QLabel(QStringLiteral("Find what:"), this);
    label->setGeometry(12, 14, 70, 22);
    fFindWhat = new QComboBox(this);
    fFindWhat->setEditable(true);
    // With NoInsert, Enter adds nothing to the list; the history grows only in done().
    fFindWhat->setInsertPolicy(QComboBox::NoInsert);
    // No inline completion: it would turn what is typed into an earlier,
    // longer search text. The history stays in the drop-down.
    fFindWhat->setCompleter(nullptr);
    fFindWhat->setGeometry(86, 12, 250, 24);
    fFindWhat->addItems(state.history);
    // Set after addItems because filling an editable combo box shows its first item; this puts
    // back the last search text.
    fFindWhat->setEditText(state.text);
    label->setBuddy(fFindWhat);

    fCaseSensitive = new QCheckBox(QStringLiteral("Case sensitive"), this);
    fCaseSensitive->setGeometry(12, 48, 160, 20);
    fExpression = new QCheckBox(QStringLiteral("Expression"), this);
    fExpression->setGeometry(12, 72, 160, 20);
    fWholeWord = new QCheckBox(QStringLiteral("Whole word Only"), this);
    fWholeWord->setGeometry(12, 96, 160, 20);
    fCloseIfFound = new QCheckBox(QStringLiteral("Close if Found"), this);
    fCloseIfFound->setGeometry(12, 120, 160, 20);
    fWrap = new QCheckBox(QStringLiteral("Wrap at the end of file"), this);
    fWrap->setGeometry(12, 144, 180, 20);
    fCaseSensitive->setChecked(state.caseSensitive);
    fExpression->setChecked(state.expression);
    fWholeWord->setChecked(state.wholeWord);
    fCloseIfFound->setChecked(state.closeIfFound);
    fWrap->setChecked(state.wrap);

    auto *direction = new QGroupBox(QStringLiteral("Direction"), this);
    direction->setGeometry(200, 48, 136, 56);
    fUp = new QRadioButton(QStringLiteral("Up"), direction);
    fUp->setGeometry(10, 24, 50, 22);
    fDown = new QRadioButton(QStringLiteral("Down"), direction);
    fDown->setGeometry(66, 24, 60, 22);
    (state.up ? fUp : fDown)->setChecked(true);

    fFindButton = new QPushButton(QStringLiteral("Find"), this);
    fFindButton->setGeometry(350, 12, 84, 24);
    fFindButton->setDefault(true);
    fPreviousButton = new QPushButton(QStringLiteral("Previous"), this);
    fPreviousButton->setGeometry(350, 44, 84, 24);
    fCloseButton = new QPushButton(QStringLiteral("Close"), this);
    fCloseButton->setGeometry(350, 76, 84, 24);
    // One label shows "Not found", "Searching..." or "Search stopped"; it stays hidden until a
    // search ends without a match.
    fNotFound = new QLabel(kNotFound, this);
    fNotFound->setGeometry(342, 106, 100, 40);
    fNotFound->setAlignment(Qt::AlignCenter);
    fNotFound->setWordWrap(true);
    fNotFound->hide();

    // A search that fails ends with its message, and the dialog stays open
    // (see Guarded.h).
    connect(fFindButton, &QPushButton::clicked, this, Guarded([this] { FindClick(); }));
    connect(fPreviousButton, &QPushButton::clicked, this, Guarded([this] { PreviousClick(); }));
    connect(fCloseButton, &QPushButton::clicked, this, Guarded([this] {
        // With no search running, the base reject closes at once, skipping the override that would
        // only ask for a stop.
        if (!fSearching) {
            QDialog::reject();
            return;
        }
        fStop = true;  // the search ends at its next slice, then the dialog closes
        fCloseAfter = true;
    }));
    // Any edit hides an old result and disables both buttons while the text is empty.
    connect(fFindWhat, &QComboBox::editTextChanged, this, Guarded([this] { updateButtons(); }));
    updateButtons();

    // screen() can be null, in which case the dialog keeps its default position.
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void TFindDialog::updateButtons()
{
    // Called at the end of every search as well as on edits, so search() must set the note's
    // visibility after this runs.
    fNotFound->hide();
    const bool text = !fFindWhat->currentText().isEmpty();
    fFindButton->setEnabled(text);
    fPreviousButton->setEnabled(text);
}

TFindOptions TFindDialog::options(bool up) const
{
    TFindOptions o;
    o.caseSensitive = fCaseSensitive->isChecked();
    o.regularExpression = fExpression->isChecked();
    o.wholeWord = fWholeWord->isChecked();
    o.up = up;
    o.wrap = fWrap->isChecked();
    return o;
}

void TFindDialog::search(bool up)
{
    // processEvents in the callback can deliver another click to Find or Previous; without this
    // guard a second search would start inside the first.
    if (fSearching)
        return;
    // A costly expression over many lines can take long: the search runs in
    // slices between which the dialog takes Escape and Close.
    fSearching = true;
    fStop = false;
    fNotFound->setText(kSearching);
    fNotFound->show();
    fFindButton->setEnabled(false);
    fPreviousButton->setEnabled(false);
    bool stopped = false;
    bool found = false;
    {
        // The destructor clears fSearching and enables the buttons again even when FindText
        // throws, so the dialog never stays stuck in the searching state.
        struct TDone
        {
            TFindDialog &d;
            ~TDone()
            {
                d.fSearching = false;
                d.updateButtons();
            }
        } done{*this};
        // FindText calls this between slices; returning false ends the search and sets stopped.
        found = fPane->FindText(fFindWhat->currentText(), options(up), [this] {
            QCoreApplication::processEvents();
            return !fStop;
        }, &stopped);
    }
    // A match hides the note; otherwise it says whether the search was stopped or found nothing.
    fNotFound->setText(stopped ? kStopped : kNotFound);
    fNotFound->setVisible(!found);
    // Close was pressed while searching, so the dialog closes now that FindText has returned.
    if (fCloseAfter)
        QDialog::reject();
}

void TFindDialog::reject()
{
    // Escape during a search only asks for a stop; the dialog stays open until FindText returns.
    if (fSearching) {
        fStop = true;
        return;
    }
    QDialog::reject();
}

void TFindDialog::FindClick()
{
    search(fUp->isChecked());
    // No close when Close already did it or the search was stopped, since fStop stays set after
    // Escape.
    if (fCloseIfFound->isChecked() && !fCloseAfter && !fStop)
        accept();  // also when nothing was found
}

void TFindDialog::PreviousClick()
{
    search(true);
}

void TFindDialog::done(int result)
{
    // The dialog closes also when keeping the state fails.
    GuardedCall([this] {
        // Runs on accept and on reject, so options changed before Close are kept too.
        fState.text = fFindWhat->currentText();
        fState.caseSensitive = fCaseSensitive->isChecked();
        fState.expression = fExpression->isChecked();
        fState.wholeWord = fWholeWord->isChecked();
        fState.closeIfFound = fCloseIfFound->isChecked();
        fState.wrap = fWrap->isChecked();
        fState.up = fUp->isChecked();
        // The history gets each new text once, at its end; an empty text is never added.
        if (!fState.text.isEmpty() && !fState.history.contains(fState.text))
            fState.history.append(fState.text);
    });
    QDialog::done(result);
}
