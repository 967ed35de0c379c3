#pragma once
// TAboutBox: the product's name, maker, trademark line, version and comment
// over a slowly turning, breathing background. Created once, hidden, and
// shown modally; it animates only while it is shown.

#include <QDialog>

class QGraphicsBlurEffect;
class QLabel;
class QParallelAnimationGroup;
class QPropertyAnimation;
class QPushButton;
class TTurningImage;

class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kStartY = 280;  // the text block starts below the window
    static constexpr int kEndY = 50;

    // Reads the version information of exeName (default: the running program).
    explicit TAboutBox(QWidget *parent = nullptr, const QString &exeName = QString());

    // The box's parts, under the names of the box's design.
    QLabel *Label1() const { return fTitle; }
    QLabel *Label2() const { return fMaker; }
    QLabel *Label3() const { return fTrademark; }
    QLabel *Label4() const { return fVersion; }
    QLabel *Label6() const { return fComment; }
    QWidget *Layout2() const { return fTextBlock; }  // the lines and the button; slides in
    QPushButton *CloseButton() const { return fCloseButton; }
    QGraphicsBlurEffect *GaussianBlurEffect1() const { return fBlur; }  // on while shown
    QPropertyAnimation *FloatAnimation1() const { return fTurning; }
    QPropertyAnimation *FloatAnimation3() const { return fSlideIn; }

    bool Animating() const;

protected:
    // Starts the turning, the breathing and the text's slide-in from below.
    void showEvent(QShowEvent *event) override;
    // Stops the animations, so that a hidden box costs nothing.
    void hideEvent(QHideEvent *event) override;

private:
    void FormCreate(const QString &exeName);

    QLabel *fTitle = nullptr;
    QLabel *fMaker = nullptr;
    QLabel *fTrademark = nullptr;  // the trademark line
    QLabel *fVersion = nullptr;
    QLabel *fComment = nullptr;
    QWidget *fTextBlock = nullptr;
    QPushButton *fCloseButton = nullptr;
    TTurningImage *fImage = nullptr;
    QGraphicsBlurEffect *fBlur = nullptr;      // the breathing radius
    QPropertyAnimation *fTurning = nullptr;    // the image's angle
    QPropertyAnimation *fBreathing = nullptr;  // the blur radius
    QPropertyAnimation *fSlideIn = nullptr;    // the text block's place
};
