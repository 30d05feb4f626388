/*
 * Paints a scroll bar, and fills regions, in horizontal strips of at most kBandRows rows. The
 * press and release handlers keep in pressed_ the part being held, which paintEvent reads to draw
 * it sunken; with nothing held, the part under the pointer is highlighted. fillInBands cuts each
 * rectangle of a region the same way, without using the bar's state.
 */
#include "app/banded_scroll_bar.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>

namespace quorvane {

BandedScrollBar::BandedScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {}

void BandedScrollBar::mousePressEvent(QMouseEvent* event) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    // Tested before the base handler, which may move the slider and so change the part under the
    // pointer.
    pressed_ = style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, event->position().toPoint(), this);
    QScrollBar::mousePressEvent(event);
}

void BandedScrollBar::mouseReleaseEvent(QMouseEvent* event) {
    pressed_ = QStyle::SC_None;
    QScrollBar::mouseReleaseEvent(event);
}

// The style draws the whole bar once for each band, clipped to it: only the band's rows
// are filled. The part pressed, or else the part under the pointer, is drawn as active.
void BandedScrollBar::paintEvent(QPaintEvent* event) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_All;
    if (pressed_ != QStyle::SC_None) {
        option.activeSubControls = pressed_;
        option.state |= QStyle::State_Sunken;
    } else if (underMouse()) {
        option.activeSubControls = style()->hitTestComplexControl(
            QStyle::CC_ScrollBar, &option, mapFromGlobal(QCursor::pos()), this);
    }
    const QRect area = event->rect();
    for (int top = area.top(); top <= area.bottom(); top += kBandRows) {
        QPainter painter(this);
        // A QRect's bottom is its last row, hence the + 1: for rows 0 to 69 the bands start at 0,
        // 32 and 64, and the last is min(32, 6) = 6 rows high.
        painter.setClipRect(QRect(area.left(), top, area.width(), std::min(kBandRows, area.bottom() + 1 - top)));
        style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
    }
}

void fillInBands(QPainter& painter, const QRegion& region, const QColor& colour) {
    for (const QRect& rect : region)
        for (int top = rect.top(); top <= rect.bottom(); top += kBandRows)
            painter.fillRect(QRect(rect.left(), top, rect.width(), std::min(kBandRows, rect.bottom() + 1 - top)),
                             colour);
}

}  // namespace quorvane
