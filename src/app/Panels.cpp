#include "app/Panels.h"

#include "platform/Guarded.h"

#include <QPainter>

// The event handlers run guarded (see Guarded.h): placing a child runs its
// own resize handling, and an error in that ends this event alone.

TFillRect::TFillRect(QColor fill, QWidget *parent) : QWidget(parent), fFill(fill) {}

void TFillRect::DockBottom(QWidget *child, int height, int marginLeft, int marginRight)
{
    fBottom = child;
    fBottomHeight = height;
    fMargins = QMargins(marginLeft, 0, marginRight, 0);
    placeBottom();
}

void TFillRect::placeBottom()
{
    if (fBottom)
        fBottom->setGeometry(fMargins.left(), height() - fBottomHeight,
                             width() - fMargins.left() - fMargins.right(), fBottomHeight);
}

void TFillRect::paintEvent(QPaintEvent *)
{
    GuardedPaint(fPaintFailed, [this] { QPainter(this).fillRect(rect(), fFill); });
}

void TFillRect::resizeEvent(QResizeEvent *)
{
    GuardedCall([this] { placeBottom(); });
}

void TFillArea::resizeEvent(QResizeEvent *)
{
    GuardedCall([this] {
        if (fFill)
            fFill->setGeometry(rect());
    });
}
