#include "app/window_geometry.h"

#include <QCloseEvent>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace quorvane {

int pixels(float twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); }

QRect pixelRect(const ControlLayout& layout) {
    return {pixels(layout.left), pixels(layout.top), pixels(layout.width), pixels(layout.height)};
}

void placeWindow(QWidget& window, const WindowGeometry& geometry, QSize client) {
    if (window.size() != client || window.minimumSize() != client) window.setFixedSize(client);
    // The window system may still report a size asked for earlier (a size typed while the
    // resize for the one before was under way): the widget then holds that size while its
    // fixed size is already the new one, and setFixedSize does nothing. The size last
    // applied is asked for again, so that it wins.
    if (window.size() != client) window.resize(client);
    // The frame is known once the window has been shown; before that it is taken as none.
    const QSize frame = client + (window.frameGeometry().size() - window.size());
    const QPoint wanted(pixels(geometry.Left), pixels(geometry.Top));
    const QScreen* screen = window.screen();
    const QPoint position = screen ? keptWithin(screen->availableGeometry(), wanted, frame) : wanted;
    if (window.pos() != position) window.move(position);
    window.setVisible(geometry.Visible);
}

QPoint keptWithin(const QRect& available, QPoint wanted, QSize frame) {
    auto within = [](int start, int length, int areaStart, int areaLength) {
        return std::max(areaStart, std::min(start, areaStart + areaLength - length));
    };
    return {within(wanted.x(), frame.width(), available.x(), available.width()),
            within(wanted.y(), frame.height(), available.y(), available.height())};
}

void noteWindowState(Program& program, Window which, const QWidget& window, QEvent* event) {
    if (event->type() == QEvent::WindowStateChange)
        program.window(which).WindowState = windowStateOf(window);
}

void closeLikeEnd(Program& program, QCloseEvent* event) {
    program.closeWindow();
    if (program.ending() && !program.rendering())
        event->accept();
    else
        event->ignore();
}

int windowStateOf(const QWidget& window) {
    if (window.isMinimized()) return 1;
    if (window.isMaximized() || window.isFullScreen()) return 2;
    return 0;
}

}  // namespace quorvane
