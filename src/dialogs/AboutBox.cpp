#include "dialogs/AboutBox.h"

#include "platform/Guarded.h"
#include "platform/VersionInfo.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QtMath>
#include <cmath>

// The background: a 600 x 600 picture, drawn at 0.8 of its size, turning
// about its centre and breathing (blurred more and less). Each blur step is
// rendered once into a cached picture at the drawn size; a frame only turns
// that picture, and it is redrawn only when the angle has moved a whole step.
class TTurningImage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal angle READ angle WRITE setAngle)
public:
    static constexpr qreal kAngleStep = 1.0;  // degrees between redraws
    static constexpr qreal kBlurStep = 0.5;   // blur radius between cached pictures

    explicit TTurningImage(QWidget *parent) : QWidget(parent), fPicture(makePicture())
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        fShown = picture(0);
    }
    qreal angle() const { return fAngle; }
    void setAngle(qreal a)
    {
        const qreal stepped = std::floor(a / kAngleStep) * kAngleStep;
        if (stepped == fAngle)
            return;
        fAngle = stepped;
        update();
    }
    void setBlur(qreal radius)
    {
        const int step = qRound(radius / kBlurStep);
        if (step == fBlurStep)
            return;
        fBlurStep = step;
        fShown = picture(step);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        GuardedPaint(fPaintFailed, [this] {
            QPainter p(this);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.translate(width() / 2.0, height() / 2.0);
            p.rotate(fAngle);
            p.drawPixmap(QPointF(-fShown.width() / 2.0, -fShown.height() / 2.0), fShown);
        });
    }

private:
    // The picture at the drawn size, blurred by the given number of steps.
    QPixmap picture(int step)
    {
        if (const auto it = fCache.constFind(step); it != fCache.constEnd())
            return *it;
        constexpr int kDrawn = 480;  // 0.8 of 600
        const QImage scaled = fPicture.scaled(kDrawn, kDrawn, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QImage out(kDrawn, kDrawn, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::black);
        if (step == 0) {
            out = scaled;
        } else {
            QGraphicsScene scene;
            QGraphicsPixmapItem *item = scene.addPixmap(QPixmap::fromImage(scaled));
            auto *blur = new QGraphicsBlurEffect;
            blur->setBlurRadius(step * kBlurStep * 0.8);
            item->setGraphicsEffect(blur);
            QPainter p(&out);
            scene.render(&p, QRectF(0, 0, kDrawn, kDrawn), QRectF(0, 0, kDrawn, kDrawn));
        }
        return fCache[step] = QPixmap::fromImage(out);
    }

    // Rays of colour around a dark centre, so that turning shows.
    static QImage makePicture()
    {
        QImage image(600, 600, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(300, 300);
        for (int i = 0; i < 24; ++i) {
            QColor c = QColor::fromHsv((i * 15) % 360, 200, 120 + (i % 3) * 30);
            p.setBrush(c);
            p.setPen(Qt::NoPen);
            QPolygonF ray;
            ray << QPointF(0, 0) << QPointF(300 * qCos(qDegreesToRadians(i * 15.0)), 300 * qSin(qDegreesToRadians(i * 15.0)))
                << QPointF(300 * qCos(qDegreesToRadians(i * 15.0 + 9)), 300 * qSin(qDegreesToRadians(i * 15.0 + 9)));
            p.drawPolygon(ray);
        }
        QRadialGradient shade(QPointF(0, 0), 300);
        shade.setColorAt(0, QColor(0, 0, 0, 230));
        shade.setColorAt(0.55, QColor(0, 0, 0, 120));
        shade.setColorAt(1, QColor(0, 0, 0, 0));
        p.setBrush(shade);
        p.drawEllipse(QPointF(0, 0), 300, 300);
        return image;
    }

    QImage fPicture;
    QPixmap fShown;
    QHash<int, QPixmap> fCache;
    qreal fAngle = 0;
    int fBlurStep = 0;
    bool fPaintFailed = false;  // the last paint ended with an error (see GuardedPaint)
};

namespace {

QLabel *line(QWidget *parent, int y, const QColor &color, int pixelSize)
{
    auto *label = new QLabel(parent);
    label->setGeometry((parent->width() - 275) / 2, y, 275, pixelSize + 10);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

} // namespace

TAboutBox::TAboutBox(QWidget *parent, const QString &exeName)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(305, 273);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);

    fImage = new TTurningImage(this);
    fImage->setGeometry(-85, -100, 600, 600);  // its centre stays where the picture's was
    // The effect is not laid on the turning picture, which would blur it
    // afresh every frame: it holds the animated radius, and the picture
    // shows its cached rendering for that radius.
    fBlur = new QGraphicsBlurEffect(this);
    fBlur->setBlurRadius(0);
    fBlur->setEnabled(false);
    // A new radius may render a blurred picture: an error in that ends
    // that step of the animation alone (see Guarded.h).
    connect(fBlur, &QGraphicsBlurEffect::blurRadiusChanged, fImage,
            Guarded([image = fImage](qreal radius) { image->setBlur(radius); }));

    // The text block is 205 wide at x 50, its 275-wide lines centred on it;
    // the widget spans the window so that the lines are not cut at its sides.
    fTextBlock = new QWidget(this);
    fTextBlock->setGeometry(0, kStartY, width(), 225);
    const QColor red(0xFF, 0x30, 0x30);
    const QColor aqua(0x00, 0xFF, 0xFF);
    fTitle = line(fTextBlock, 0, red, 20);
    fMaker = line(fTextBlock, 30, red, 20);
    fTrademark = line(fTextBlock, 60, red, 20);
    fVersion = line(fTextBlock, 95, aqua, 13);
    fComment = line(fTextBlock, 118, aqua, 13);
    fCloseButton = new QPushButton(QStringLiteral("Close"), fTextBlock);
    fCloseButton->setGeometry(50 + 62, 150, 80, 22);
    fCloseButton->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid #9aa; border-radius: 3px; background: #223; color: #eef; }"
        "QPushButton:hover { background: #334; }"));
    connect(fCloseButton, &QPushButton::clicked, this, &QDialog::close);

    fTurning = new QPropertyAnimation(fImage, "angle", this);
    fTurning->setStartValue(0.0);
    fTurning->setEndValue(360.0);
    fTurning->setDuration(12000);
    fTurning->setLoopCount(-1);

    // The blur radius rises from 0 to 3 and falls back once a loop, easing
    // in and out like a sine.
    fBreathing = new QPropertyAnimation(fBlur, "blurRadius", this);
    fBreathing->setDuration(8000);
    fBreathing->setKeyValueAt(0, 0.0);
    fBreathing->setKeyValueAt(0.5, 3.0);
    fBreathing->setKeyValueAt(1, 0.0);
    fBreathing->setEasingCurve(QEasingCurve::InOutSine);
    fBreathing->setLoopCount(-1);

    fSlideIn = new QPropertyAnimation(fTextBlock, "pos", this);
    fSlideIn->setStartValue(QPoint(0, kStartY));
    fSlideIn->setEndValue(QPoint(0, kEndY));
    fSlideIn->setDuration(2000);

    FormCreate(exeName);
}

void TAboutBox::FormCreate(const QString &exeName)
{
    fTextBlock->move(0, kStartY);
    TEPInfoExe info;
    info.ExeName = exeName.isEmpty() ? QCoreApplication::applicationFilePath() : exeName;
    info.LangId = QStringLiteral("0409");
    info.Execute();
    fTitle->setText(info.FileDescription.isEmpty() ? QStringLiteral("Parlune") : info.FileDescription);
    fMaker->setText(QStringLiteral("By Menthak Software"));
    fTrademark->setText(info.LegalTradeMarks);
    const QString version = info.FileVersion.isEmpty() ? AppInfo::AppFileVersion : info.FileVersion;
    fVersion->setText(QStringLiteral("Ver. ") + u' ' + version);
    fComment->setText(AppInfo::AppComments);
}

// Showing and hiding run guarded (see Guarded.h): starting the animations
// sets their first values, which may render a picture; an error in that
// ends this event alone, and the box is shown or hidden all the same.

void TAboutBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    GuardedCall([this] {
        fBlur->setEnabled(true);
        fTurning->start();
        fBreathing->start();
        fTextBlock->move(0, kStartY);
        fSlideIn->start();
    });
}

void TAboutBox::hideEvent(QHideEvent *event)
{
    GuardedCall([this] {
        fTurning->stop();
        fBreathing->stop();
        fSlideIn->stop();
        fBlur->setEnabled(false);
    });
    QDialog::hideEvent(event);
}

bool TAboutBox::Animating() const
{
    return fTurning->state() == QAbstractAnimation::Running
        || fBreathing->state() == QAbstractAnimation::Running
        || fSlideIn->state() == QAbstractAnimation::Running;
}

#include "AboutBox.moc"
