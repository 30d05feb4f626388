#pragma once
// The display window `Form2`: its client area shows the program's drawing surface, one
// surface unit a device pixel, and takes the presses and double-clicks of the selection. A
// picture larger than the screen's available area is shown in a window as large as fits,
// which scrolls over it.

#include <QAbstractScrollArea>
#include <QTimer>
#include <optional>

#include "app/window_geometry.h"
#include "engine/surface.h"
#include "ui/program.h"

namespace quorvane {

class DisplayWindowWidget final : public QAbstractScrollArea, public SurfaceObserver {
    Q_OBJECT

public:
    explicit DisplayWindowWidget(Program& program);
    ~DisplayWindowWidget() override;

    void applyGeometry(const WindowGeometry& geometry);
    // The width, frame included, that a display too large for the screen leaves beside it
    // for the panel.
    void setRoomBeside(int width) { roomBeside_ = width; }
    // Whether the image the window system keeps of a display of width x height surface
    // pixels can be had now.
    bool canShow(int width, int height) const;

    // SurfaceObserver: rows the render has drawn are repainted together, at most once a
    // frame, however fast the rows come.
    void surfaceResized() override;
    void surfaceChanged(int firstRow, int lastRow) override;

    // Surface units of a position in the window, wherever the picture is scrolled.
    QPointF surfacePoint(QPointF position) const;
    // The picture's size in the window system's pixels: one surface pixel on one device
    // pixel, so that the picture is as sharp on a high-density screen as on any other.
    QSize pictureSize() const;
    // Where the picture is scrolled to: the window position its top-left corner is shown at,
    // negated.
    QPoint scrollOffset() const;

    // The recorded selection changed: its marks are drawn again.
    void selectionChanged() { viewport()->update(); }
    // The box of the left-button drag under way, in the window's coordinates; none while
    // no drag is under way.
    std::optional<QRectF> dragBox() const;

protected:
    // Mouse events sent to the window itself, rather than to the area the picture is shown
    // in, are taken as the area's: both begin at the window's top-left corner.
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void repaintChangedRows();
    // The scroll bars' ranges for the picture in the area shown.
    void updateScrollBars();
    // The client size the window takes for a picture of `picture` window pixels.
    QSize clientFor(QSize picture) const;
    qreal ratio() const;
    // The picture's area in the window's coordinates, wherever it is scrolled.
    QRectF pictureArea() const;
    QPointF withinPicture(QPointF position) const;

    Program& program_;
    QTimer frame_;
    // A left-button press held: where it began, where the pointer is, and whether it has
    // moved far enough to be a drag (in the picture's window coordinates, unscrolled).
    std::optional<QPointF> pressedAt_;
    QPointF pointer_;
    bool dragging_ = false;
    // Wheel turns of less than a notch (fine-grained wheels and touchpads), kept until
    // they add up to one.
    int wheelEighths_ = 0;
    int firstChanged_ = -1, lastChanged_ = -1;
    Placement placement_;
    int roomBeside_ = 0;
};

}  // namespace quorvane
