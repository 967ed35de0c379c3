/*
 * Asks the user one question in a modal box and returns the answer of the button they press. Each
 * of the five message types, listed in kKinds, names one icon and fills up to three fixed button
 * slots, each with a caption and the value it answers. Mess sets the texts, grows the box to fit
 * the body, shows only that type's icon and buttons, centres the box and runs it. Clicks, Escape
 * and the close button all end the dialog through done with a value from the same table.
 * ShowPlainMessage and ShowStyledMessage each build a fresh box for a single call.
 */
#include "dialogs/MessageDialog.h"

#include "platform/Guarded.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <memory>

namespace {

// One style book shared by every box; ShowStyledMessage hands it to each new box.
QString gMainStyleBook;

// One button place; when it is clicked, result is what Mess returns.
struct TSlot
{
    const char *caption;  // nullptr: hidden
    int result;
};

struct TKind
{
    int icon;  // 0 warning, 1 question, 2 stop
    TSlot places[3];
};

// The buttons and icon of each kind; a single button stands in the right
// slot, two in the middle and right ones. Kind 4's "OK" answers Yes.
const TKind kKinds[] = {
    {0, {{nullptr, 0}, {nullptr, 0}, {"OK", TMy::kOK}}},
    {1, {{nullptr, 0}, {"Yes", TMy::kYes}, {"No", TMy::kNo}}},
    {1, {{"Yes", TMy::kYes}, {"No", TMy::kNo}, {"Cancel", TMy::kCancel}}},
    {2, {{nullptr, 0}, {"Yes", TMy::kYes}, {"No", TMy::kNo}}},
    {2, {{nullptr, 0}, {"OK", TMy::kYes}, {"Cancel", TMy::kCancel}}},
};

// The label belongs to parent and shows the standard icon at 50 x 50.
QLabel *makeIcon(QStyle::StandardPixmap which, QWidget *parent)
{
    auto *image = new QLabel(parent);
    image->setPixmap(parent->style()->standardIcon(which).pixmap(50, 50));
    image->resize(50, 50);
    return image;
}

} // namespace

TMy::TMy(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setFixedSize(393, 142);
    fTitleLabel = new QLabel(this);
    fTitleLabel->move(87, 3);
    QFont bold = fTitleLabel->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    fTitleLabel->setFont(bold);
    fImageWarning = makeIcon(QStyle::SP_MessageBoxWarning, this);
    fImageWarning->move(21, 19);
    // The body sits in a scroll area, so a text taller than the screen allows can still be read;
    // setWidget makes the area own the unparented label.
    fBodyArea = new QScrollArea(this);
    fBodyArea->setFrameShape(QFrame::NoFrame);
    fBodyArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fBodyArea->viewport()->setAutoFillBackground(false);
    fBodyLabel = new QLabel;
    fBodyLabel->setWordWrap(true);
    fBodyLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    fBodyArea->setWidget(fBodyLabel);
    fBodyArea->move(84, 44);
    fBodyLabel->setTextFormat(Qt::PlainText);
    fTitleLabel->setTextFormat(Qt::PlainText);
    fButton1 = new QPushButton(this);
    fButton1->setGeometry(28, 97, 80, 22);
    fButton2 = new QPushButton(this);
    fButton2->setGeometry(160, 97, 80, 22);
    fButton3 = new QPushButton(this);
    fButton3->setGeometry(293, 97, 80, 22);
    fImageStop = makeIcon(QStyle::SP_MessageBoxCritical, this);
    fImageQuestion = makeIcon(QStyle::SP_MessageBoxQuestion, this);
    // The buttons' handlers show their own errors (see Guarded.h).
    connect(fButton1, &QPushButton::clicked, this, Guarded([this] { buttonClick(0); }));
    connect(fButton2, &QPushButton::clicked, this, Guarded([this] { buttonClick(1); }));
    connect(fButton3, &QPushButton::clicked, this, Guarded([this] { buttonClick(2); }));
    FormCreate();
}

// All three icons share the warning icon's place, and Mess shows only one of them.
void TMy::FormCreate()
{
    fImageStop->hide();
    fImageQuestion->hide();
    fImageStop->move(fImageWarning->pos());
    fImageQuestion->move(fImageWarning->pos());
    fTitleLabel->resize(298, 40);
    fBodyArea->resize(283, 40);
}

void TMy::fitBody()
{
    // The box is laid out for a body of kBodyHeight; a longer text makes the
    // box taller by what it needs, as far as the screen allows.
    constexpr int kWidth = 393, kHeight = 142, kBodyWidth = 283, kBodyHeight = 51;
    // The height the wrapped text needs at the body's width, never less than the laid-out 51. For
    // example, needed 120 on a screen 1000 high gives most 940, height min(940, 142 + 120 - 51) =
    // 211 and extra 69.
    const int needed = std::max(kBodyHeight, fBodyLabel->heightForWidth(kBodyWidth));
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    const int most = s ? std::max(kHeight, s->availableGeometry().height() - 60) : kHeight;
    const int height = std::min(most, kHeight + needed - kBodyHeight);
    const int extra = height - kHeight;
    setFixedSize(kWidth, height);
    // Beyond the screen the body scrolls; the bar stands right of the text.
    const bool scrolls = needed > kBodyHeight + extra;
    const int bar = scrolls ? fBodyArea->verticalScrollBar()->sizeHint().width() : 0;
    fBodyArea->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    fBodyArea->resize(kBodyWidth + bar, kBodyHeight + extra);
    // The label keeps its full text height, so the scroll area can scroll over all of it.
    fBodyLabel->resize(kBodyWidth, std::max(kBodyHeight + extra, needed));
    // The buttons move down by the growth so that they stay below the body.
    for (QPushButton *b : {fButton1, fButton2, fButton3})
        b->move(b->x(), 97 + extra);
}

void TMy::reject()
{
    // Escape and the window's close button answer as the button that says
    // no: "Cancel", else "No", else the only button.
    const TSlot *places = kKinds[fMessageType].places;
    int answer = 0;
    for (int slot = 0; slot < 3; ++slot) {
        const char *caption = places[slot].caption;
        if (!caption)
            continue;
        if (qstrcmp(caption, "Cancel") == 0) {
            answer = places[slot].result;
            break;
        }
        if (qstrcmp(caption, "No") == 0 || answer == 0)
            answer = places[slot].result;
    }
    done(answer);
}

int TMy::Mess(const QString &title, const QString &body, int messageType)
{
    // Clamping keeps any type in range of kKinds: below 0 gives type 0, above 4 gives type 4.
    fMessageType = qBound(0, messageType, 4);
    setWindowTitle(fTitleCaption);
    fTitleLabel->setText(title);
    fBodyLabel->setText(body);
    fTitleLabel->resize(298, 37);
    // This must follow setText, because fitBody measures the new body.
    fitBody();
    QPushButton *buttons[] = {fButton1, fButton2, fButton3};
    QLabel *icons[] = {fImageWarning, fImageQuestion, fImageStop};
    // Everything is hidden first, since one box may be shown again with another type.
    for (QPushButton *b : buttons)
        b->hide();
    for (QLabel *i : icons)
        i->hide();
    const TKind &kind = kKinds[fMessageType];
    icons[kind.icon]->show();
    for (int slot = 0; slot < 3; ++slot) {
        if (!kind.places[slot].caption)
            continue;
        buttons[slot]->setText(QString::fromLatin1(kind.places[slot].caption));
        buttons[slot]->show();
    }
    // The rightmost button is the default one.
    for (int slot = 2; slot >= 0; --slot) {
        if (kind.places[slot].caption) {
            buttons[slot]->setDefault(true);
            break;
        }
    }
    // Centred over the program's window (or the screen when there is none).
    const QWidget *over = parentWidget() ? parentWidget() : QApplication::activeWindow();
    const QRect area = over ? over->frameGeometry() : screen()->availableGeometry();
    // This uses rect() after fitBody, so a grown box stays centred.
    move(area.center() - rect().center());
    return exec();
}

void TMy::buttonClick(int slot)
{
    // Only shown buttons can be clicked, so the slot always has a caption in this type.
    done(kKinds[fMessageType].places[slot].result);
}

QColor TMy::TextColor() const
{
    // The title's colour stands for both labels, which SetTextColor keeps equal.
    return fTitleLabel->palette().color(QPalette::WindowText);
}

void TMy::SetTextColor(const QColor &color)
{
    for (QLabel *label : {fTitleLabel, fBodyLabel}) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, color);
        label->setPalette(p);
    }
}

void TMy::SetMainStyleBook(const QString &style)
{
    gMainStyleBook = style;
}

QString TMy::MainStyleBook()
{
    return gMainStyleBook;
}

void ShowPlainMessage(const QString &title, const QString &body)
{
    // The box has no parent, so Mess centres it over the active window, or the screen when there
    // is none.
    const auto dialog = std::make_unique<TMy>();
    dialog->Mess(title, body, 0);
}

int ShowStyledMessage(const QString &title, const QString &body, int messageType)
{
    const auto dialog = std::make_unique<TMy>();  // destroyed also when Mess raises
    // The style book is applied before Mess lays out and shows the box.
    dialog->SetMyStylebook(TMy::MainStyleBook());
    return dialog->Mess(title, body, messageType);
}
