#pragma once
// The display window `Form2`: its whole client area shows the program's drawing surface,
// one surface unit a pixel, and takes the presses and double-clicks of the selection.

#include <QMenu>
#include <QTimer>
#include <QWidget>

#include "app/window_geometry.h"
#include "engine/surface.h"
#include "ui/program.h"

namespace quorvane {

class DisplayWindowWidget final : public QWidget, public SurfaceObserver {
    Q_OBJECT

public:
    explicit DisplayWindowWidget(Program& program);
    ~DisplayWindowWidget() override;

    void applyGeometry(const WindowGeometry& geometry);
    // Whether the image the window system keeps of a display of width x height surface
    // pixels can be had now.
    bool canShow(int width, int height) const;

    // SurfaceObserver: rows the render has drawn are repainted together, at most once a
    // frame, however fast the rows come.
    void surfaceResized() override;
    void surfaceChanged(int firstRow, int lastRow) override;

    // Surface units of a position in the window.
    QPointF surfacePoint(QPointF position) const;

    // The context menu a right-click opens, after the press is recorded as any press is.
    QMenu& contextMenu() { return contextMenu_; }

signals:
    // "Render poster…" was chosen.
    void posterRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void repaintChangedRows();

    Program& program_;
    QTimer frame_;
    QMenu contextMenu_;
    int firstChanged_ = -1, lastChanged_ = -1;
    Placement placement_;
};

}  // namespace quorvane
