#include "app/selection_marks.h"

#include <QPainter>
#include <QPen>
#include <functional>

namespace quorvane {
namespace {

constexpr qreal kCrossArm = 6;

// A mark is drawn twice, a dark line under a light one, so that it shows on every colour
// of the picture.
void drawTwice(QPainter& painter, const std::function<void()>& draw) {
    painter.setPen(QPen(QColor(0, 0, 0, 200), 3));
    draw();
    painter.setPen(QPen(QColor(255, 255, 255), 1));
    draw();
}

QPointF at(const QRectF& picture, double xFraction, double yFraction) {
    return {picture.left() + xFraction * picture.width(), picture.top() + yFraction * picture.height()};
}

}  // namespace

// What is recorded follows the press handler's states: nothing while xp1 is 0, one point
// while xp2 is 1, else the two corners.
void paintSelectionMarks(QPainter& painter, const ProgramState& state, const QRectF& picture,
                         const std::optional<QRectF>& dragBox) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    if (state.xp1 != 0) {
        const QPointF first = at(picture, state.xp1, state.yp1);
        if (state.xp2 == 1)
            drawTwice(painter, [&] {
                painter.drawLine(first - QPointF(kCrossArm, 0), first + QPointF(kCrossArm, 0));
                painter.drawLine(first - QPointF(0, kCrossArm), first + QPointF(0, kCrossArm));
            });
        else
            drawTwice(painter, [&] { painter.drawRect(QRectF(first, at(picture, state.xp2, state.yp2))); });
    }
    if (dragBox) drawTwice(painter, [&] { painter.drawRect(dragBox->normalized()); });
    painter.restore();
}

}  // namespace quorvane
