#include "app/display_window_widget.h"

#include <QCloseEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QRegion>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <tuple>

#include "app/banded_scroll_bar.h"
#include "app/selection_marks.h"
#include "app/window_geometry.h"

namespace quorvane {
namespace {

constexpr int kFrameMilliseconds = 16;
// The narrowest a scrolled display is made to leave room for the panel beside it.
constexpr int kLeastScrolledWidth = 200;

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
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBar(new BandedScrollBar(Qt::Horizontal));
    setVerticalScrollBar(new BandedScrollBar(Qt::Vertical));
    // The surface, and black beyond it, covers the whole area shown, so Qt need not clear it
    // first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // The display is hidden and shown again at every resize, mostly while the user types a
    // size into the panel: showing it must not take the keyboard focus from the panel.
    setAttribute(Qt::WA_ShowWithoutActivating);
    viewport()->setCursor(Qt::CrossCursor);
    frame_.setSingleShot(true);
    frame_.setInterval(kFrameMilliseconds);
    connect(&frame_, &QTimer::timeout, this, &DisplayWindowWidget::repaintChangedRows);
    // Every button is a press on the display; the right one opens no menu.
    setContextMenuPolicy(Qt::PreventContextMenu);
    viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
    setFixedSize(pictureSize());
    program_.surface().setObserver(this);
}

DisplayWindowWidget::~DisplayWindowWidget() { program_.surface().setObserver(nullptr); }

qreal DisplayWindowWidget::ratio() const { return std::max<qreal>(1e-3, devicePixelRatioF()); }

QSize DisplayWindowWidget::pictureSize() const {
    const Surface& surface = program_.surface();
    return {std::max(1, qCeil(surface.width() / ratio())), std::max(1, qCeil(surface.height() / ratio()))};
}

QPoint DisplayWindowWidget::scrollOffset() const {
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

// A picture that fits on the screen is shown whole. A larger one scrolls in a window that
// leaves room for the panel beside it, so that no part of the picture is under the panel
// wherever it is scrolled (unless the screen is too narrow for both).
QSize DisplayWindowWidget::clientFor(QSize picture) const {
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const QSize room = clientRoom(*this, placement_);
    const QSize whole = fittedClient(picture, room, bar);
    if (whole == picture) return whole;
    const QSize beside(room.width() - roomBeside_, room.height());
    return beside.width() >= kLeastScrolledWidth ? fittedClient(picture, beside, bar) : whole;
}

// Placed again when the window turns out to stand in a frame it was not fitted for.
void DisplayWindowWidget::applyGeometry(const WindowGeometry& geometry) {
    placeWindow(*this, geometry, clientFor(pictureSize()), placement_);
    if (tookNewFrame(*this, placement_)) placeWindow(*this, geometry, clientFor(pictureSize()), placement_);
    updateScrollBars();
}

// Which bars show follows from the window's size and the picture's alone, as the window was
// fitted, not from the bars shown a moment ago (a bar that takes room from the other side
// would otherwise call for a bar there, and stay when the picture shrinks).
void DisplayWindowWidget::updateScrollBars() {
    const QSize picture = pictureSize();
    const QSize client = size();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const ScrollBars bars = scrollBarsFor(picture, client, bar);
    setHorizontalScrollBarPolicy(bars.across ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(bars.down ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const QSize shown = client - QSize(bars.down ? bar : 0, bars.across ? bar : 0);
    for (auto [bar, length, page] : {std::tuple{horizontalScrollBar(), picture.width(), shown.width()},
                                     std::tuple{verticalScrollBar(), picture.height(), shown.height()}}) {
        bar->setRange(0, std::max(0, length - page));
        bar->setPageStep(std::max(1, page));
        bar->setSingleStep(std::max(1, page / 20));
    }
}

void DisplayWindowWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

// The window's backing image is as large as the window in device pixels: the picture's
// size, or what fits on the screen of a larger one. It is allocated by Qt when the window
// takes its new size; an image of that size, had and let go here while the new surface is
// already held, shows whether it will be there. An image that cannot be allocated is null:
// Qt throws nothing.
bool DisplayWindowWidget::canShow(int width, int height) const {
    const QSize client = clientFor({qCeil(width / ratio()), qCeil(height / ratio())});
    const QImage image(qCeil(client.width() * ratio()), qCeil(client.height() * ratio()),
                       QImage::Format_RGB32);
    return !image.isNull();
}

void DisplayWindowWidget::surfaceResized() {
    firstChanged_ = lastChanged_ = -1;
    frame_.stop();
    updateScrollBars();
    viewport()->update();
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
    const int top = qFloor(firstChanged_ / ratio()) - scrollOffset().y();
    const int bottom = qCeil((lastChanged_ + 1) / ratio()) - scrollOffset().y();
    viewport()->update(0, top, viewport()->width(), bottom - top);
    firstChanged_ = lastChanged_ = -1;
}

namespace {

// How many surface rows one drawImage call paints. Qt hands a large drawing to helper
// threads it starts on demand and waits for them; when a thread cannot be started (its
// stack is address space, which a memory limit may leave none of) that wait never ends.
// A band of at most 32 device rows and 64 Ki device pixels is drawn on the calling thread.
int bandRows(int deviceWidth) { return std::max(1, std::min(kBandRows, 65536 / std::max(1, deviceWidth))); }

bool isMouseEvent(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu: return true;
        default: return false;
    }
}

}  // namespace

bool DisplayWindowWidget::event(QEvent* event) {
    if (isMouseEvent(event->type())) return viewportEvent(event);
    return QAbstractScrollArea::event(event);
}

// Paints the surface's pixels as they are, through an image that wraps them without a
// copy, band by band (see bandRows), in device pixels: each surface pixel on one device
// pixel, copied without scaling, so that the picture is crisp at any screen density.
void DisplayWindowWidget::paintEvent(QPaintEvent* event) {
    const Surface& surface = program_.surface();
    QPainter painter(viewport());
    // Without a backing image (memory for it could not be had) there is nothing to paint on.
    if (!painter.isActive()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const qreal r = ratio();
    const QPoint offset = scrollOffset();
    // Black beyond the picture, first: at a fractional ratio its last window pixel is only
    // partly the picture's.
    const QRect picture(-offset, QSize(qFloor(surface.width() / r), qFloor(surface.height() / r)));
    fillInBands(painter, QRegion(event->rect()).subtracted(picture), Qt::black);
    // The area to paint in surface pixels, its edges rounded outwards.
    const QRectF asked = QRectF(event->rect().translated(offset));
    const QRect device(QPoint(qFloor(asked.left() * r), qFloor(asked.top() * r)),
                       QPoint(qCeil(asked.right() * r + r) - 1, qCeil(asked.bottom() * r + r) - 1));
    const QRect area = device & QRect(0, 0, surface.width(), surface.height());
    if (!area.isEmpty()) {
        const QImage image(reinterpret_cast<const uchar*>(surface.pixels()), surface.width(),
                           surface.height(), static_cast<qsizetype>(surface.width()) * 4,
                           QImage::Format_RGBX8888);
        const int band = bandRows(area.width());
        if (!image.isNull()) {
            painter.save();
            // In device pixels, from the picture's corner.
            painter.scale(1 / r, 1 / r);
            painter.translate(-offset.x() * r, -offset.y() * r);
            for (int top = area.top(); top <= area.bottom(); top += band) {
                const QRect rows(area.left(), top, area.width(), std::min(band, area.bottom() + 1 - top));
                painter.drawImage(rows.topLeft(), image, rows);
            }
            painter.restore();
        }
    }
    paintSelectionMarks(painter, program_.state(), pictureArea(), dragBox());
}

QRectF DisplayWindowWidget::pictureArea() const {
    const Surface& surface = program_.surface();
    return {-QPointF(scrollOffset()), QSizeF(surface.width() / ratio(), surface.height() / ratio())};
}

QPointF DisplayWindowWidget::surfacePoint(QPointF position) const {
    const Surface& surface = program_.surface();
    const QPointF device = (position + QPointF(scrollOffset())) * ratio();
    return {device.x() * surface.ScaleWidth() / std::max(1, surface.width()),
            device.y() * surface.ScaleHeight() / std::max(1, surface.height())};
}

// Every press, of any button, records a point; the second press of a double-click is the
// double-click and nothing else.
void DisplayWindowWidget::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton) {
        pressedAt_ = pointer_ = event->position() + QPointF(scrollOffset());
        dragging_ = false;
    }
    const QPointF point = surfacePoint(event->position());
    program_.Form_MouseDown(buttonCode(event->button()), shiftCode(event->modifiers()),
                            static_cast<float>(point.x()), static_cast<float>(point.y()));
}

void DisplayWindowWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    pressedAt_.reset();
    program_.Form_DblClick();
}

namespace {

// How far the pointer moves, with the left button held, for the press to be a drag.
constexpr qreal kDragPixels = 4;

}  // namespace

// A drag released beyond the picture's edge ends on its outermost pixel there, as a press
// can only land on a pixel of the picture (one on its far edge would read as no corner).
QPointF DisplayWindowWidget::withinPicture(QPointF position) const {
    const QRectF picture = pictureArea();
    const qreal pixel = 1 / ratio();
    return {std::clamp(position.x(), picture.left(), picture.right() - pixel),
            std::clamp(position.y(), picture.top(), picture.bottom() - pixel)};
}

std::optional<QRectF> DisplayWindowWidget::dragBox() const {
    if (!pressedAt_ || !dragging_) return std::nullopt;
    const QPointF scrolled(scrollOffset());
    return QRectF(*pressedAt_ - scrolled, pointer_ - scrolled);
}

void DisplayWindowWidget::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!pressedAt_ || !(event->buttons() & Qt::LeftButton)) return;
    pointer_ = withinPicture(event->position()) + QPointF(scrollOffset());
    const QPointF moved = pointer_ - *pressedAt_;
    dragging_ = dragging_ || std::hypot(moved.x(), moved.y()) >= kDragPixels;
    if (dragging_) viewport()->update();
}

// A drag's release is the press of its second corner; its first was the press it began with.
void DisplayWindowWidget::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || !pressedAt_) return;
    const bool dragged = dragging_;
    pressedAt_.reset();
    dragging_ = false;
    if (!dragged) return;
    viewport()->update();
    const QPointF point = surfacePoint(withinPicture(event->position()));
    program_.Form_MouseDown(buttonCode(Qt::LeftButton), shiftCode(event->modifiers()),
                            static_cast<float>(point.x()), static_cast<float>(point.y()));
}

// The wheel zooms: a notch is 120 eighths of a degree, and turns of less add up until they
// make one. With Shift held, or turned sideways, it scrolls a picture larger than the window.
void DisplayWindowWidget::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ShiftModifier || event->angleDelta().y() == 0) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    event->accept();
    constexpr int kNotch = 120;
    wheelEighths_ += event->angleDelta().y();
    const int notches = wheelEighths_ / kNotch;
    if (notches == 0) return;
    wheelEighths_ -= notches * kNotch;
    const QPointF point = surfacePoint(event->position());
    program_.wheel(static_cast<float>(point.x()), static_cast<float>(point.y()), notches);
}

void DisplayWindowWidget::closeEvent(QCloseEvent* event) { closeLikeEnd(program_, event); }

void DisplayWindowWidget::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Handled once the move's own event is done, not inside it.
    QTimer::singleShot(0, this, [this] {
        if (tookNewFrame(*this, placement_))
            applyGeometry(program_.window(Window::Form2));
        else
            keepPlacement(*this, placement_);
    });
}

void DisplayWindowWidget::changeEvent(QEvent* event) {
    noteWindowState(program_, Window::Form2, *this, event);
    QWidget::changeEvent(event);
}

}  // namespace quorvane
