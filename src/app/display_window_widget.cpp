#include "app/display_window_widget.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QRegion>
#include <QtMath>
#include <algorithm>

#include "app/window_geometry.h"

namespace quorvane {
namespace {

constexpr int kFrameMilliseconds = 16;

// Mouse buttons and shift keys as the press handler numbers them.
int buttonCode(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton: return 1;
        case Qt::RightButton: return 2;
        case Qt::MiddleButton: return 4;
        default: return 0;
    }
}

int shiftCode(Qt::KeyboardModifiers modifiers) {
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
           (modifiers & Qt::AltModifier ? 4 : 0);
}

}  // namespace

DisplayWindowWidget::DisplayWindowWidget(Program& program) : program_(program) {
    setWindowTitle(QStringLiteral("Display"));
    // The surface covers the whole client area, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The display is hidden and shown again at every resize, mostly while the user types a
    // size into the panel: showing it must not take the keyboard focus from the panel.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setCursor(Qt::CrossCursor);
    frame_.setSingleShot(true);
    frame_.setInterval(kFrameMilliseconds);
    connect(&frame_, &QTimer::timeout, this, &DisplayWindowWidget::repaintChangedRows);
    contextMenu_.addAction(QStringLiteral("Render poster…"), this, &DisplayWindowWidget::posterRequested);
    const Surface& surface = program_.surface();
    setFixedSize(surface.width(), surface.height());
    program_.surface().setObserver(this);
}

DisplayWindowWidget::~DisplayWindowWidget() { program_.surface().setObserver(nullptr); }

void DisplayWindowWidget::applyGeometry(const WindowGeometry& geometry) {
    const Surface& surface = program_.surface();
    placeWindow(*this, geometry, {surface.width(), surface.height()}, placement_);
}

// The window's backing image is as large as the window in device pixels. It is allocated
// by Qt when the window takes its new size; an image of that size, had and let go here
// while the new surface is already held, shows whether it will be there. An image that
// cannot be allocated is null: Qt throws nothing.
bool DisplayWindowWidget::canShow(int width, int height) const {
    const qreal ratio = devicePixelRatioF();
    const QImage image(qCeil(width * ratio), qCeil(height * ratio), QImage::Format_RGB32);
    return !image.isNull();
}

void DisplayWindowWidget::surfaceResized() {
    firstChanged_ = lastChanged_ = -1;
    frame_.stop();
    update();
}

void DisplayWindowWidget::surfaceChanged(int firstRow, int lastRow) {
    if (firstChanged_ < 0) {
        firstChanged_ = firstRow;
        lastChanged_ = lastRow;
    } else {
        firstChanged_ = std::min(firstChanged_, firstRow);
        lastChanged_ = std::max(lastChanged_, lastRow);
    }
    if (!frame_.isActive()) frame_.start();
}

void DisplayWindowWidget::repaintChangedRows() {
    if (firstChanged_ < 0) return;
    update(0, firstChanged_, width(), lastChanged_ - firstChanged_ + 1);
    firstChanged_ = lastChanged_ = -1;
}

namespace {

// How many surface rows one drawImage call paints. Qt hands a large drawing to helper
// threads it starts on demand and waits for them; when a thread cannot be started (its
// stack is address space, which a memory limit may leave none of) that wait never ends.
// A band of at most 32 device rows and 64 Ki device pixels is drawn on the calling thread.
int bandRows(int width, qreal ratio) {
    const qreal deviceWidth = std::max<qreal>(1, width * ratio);
    const qreal rows = std::min<qreal>(32 / ratio, 65536 / (deviceWidth * ratio));
    return std::max(1, qFloor(rows));
}

}  // namespace

// Paints the surface's pixels as they are, through an image that wraps them without a
// copy, band by band (see bandRows). On a high-density screen each surface pixel becomes
// a block of device pixels, scaled without smoothing so that the picture stays crisp.
void DisplayWindowWidget::paintEvent(QPaintEvent* event) {
    const Surface& surface = program_.surface();
    QPainter painter(this);
    // Without a backing image (memory for it could not be had) there is nothing to paint on.
    if (!painter.isActive()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRect shown(0, 0, surface.width(), surface.height());
    const QRect area = event->rect() & shown;
    if (!area.isEmpty()) {
        const QImage image(reinterpret_cast<const uchar*>(surface.pixels()), surface.width(),
                           surface.height(), static_cast<qsizetype>(surface.width()) * 4,
                           QImage::Format_RGBX8888);
        const int band = bandRows(area.width(), devicePixelRatioF());
        if (!image.isNull())
            for (int top = area.top(); top <= area.bottom(); top += band) {
                const QRect rows(area.left(), top, area.width(), std::min(band, area.bottom() + 1 - top));
                painter.drawImage(rows.topLeft(), image, rows);
            }
    }
    for (const QRect& rest : QRegion(event->rect()).subtracted(shown)) painter.fillRect(rest, Qt::black);
}

QPointF DisplayWindowWidget::surfacePoint(QPointF position) const {
    const Surface& surface = program_.surface();
    return {position.x() * surface.ScaleWidth() / std::max(1, width()),
            position.y() * surface.ScaleHeight() / std::max(1, height())};
}

// Every press, of any button, records a point; the second press of a double-click is the
// double-click and nothing else.
void DisplayWindowWidget::mousePressEvent(QMouseEvent* event) {
    event->accept();
    const QPointF point = surfacePoint(event->position());
    program_.Form_MouseDown(buttonCode(event->button()), shiftCode(event->modifiers()),
                            static_cast<float>(point.x()), static_cast<float>(point.y()));
}

void DisplayWindowWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    program_.Form_DblClick();
}

// The menu opens without waiting for a choice, so that a render whose event pump delivered
// the click goes on drawing while the menu is open.
void DisplayWindowWidget::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    contextMenu_.popup(event->globalPos());
}

void DisplayWindowWidget::closeEvent(QCloseEvent* event) { closeLikeEnd(program_, event); }

void DisplayWindowWidget::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Handled once the move's own event is done, not inside it.
    QTimer::singleShot(0, this, [this] { keepPlacement(*this, placement_); });
}

void DisplayWindowWidget::changeEvent(QEvent* event) {
    noteWindowState(program_, Window::Form2, *this, event);
    QWidget::changeEvent(event);
}

}  // namespace quorvane
