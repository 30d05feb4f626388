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

QPoint screenPosition(float left, float top, qreal ratio) {
    const qreal r = ratio > 0 ? ratio : 1;
    return {qRound(pixels(left) / r), qRound(pixels(top) / r)};
}

QMargins seenFrame(const QWidget& window) {
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

bool tookNewFrame(const QWidget& window, Placement& placement) {
    const QMargins seen = seenFrame(window);
    if (!window.isVisible() || seen.isNull() || seen == placement.frame) return false;
    placement.frame = seen;
    return true;
}

ScrollBars scrollBarsFor(QSize content, QSize room, int bar) {
    bool across = content.width() > room.width();
    bool down = content.height() > room.height();
    if (across && !down) down = content.height() + bar > room.height();
    if (down && !across) across = content.width() + bar > room.width();
    return {across, down};
}

QSize fittedClient(QSize content, QSize room, int bar) {
    const ScrollBars bars = scrollBarsFor(content, room, bar);
    return {std::min(content.width() + (bars.down ? bar : 0), room.width()),
            std::min(content.height() + (bars.across ? bar : 0), room.height())};
}

QSize clientRoom(const QWidget& window, const Placement& placement) {
    const QScreen* screen = window.screen();
    if (!screen) return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    const QMargins& frame = placement.frame;
    const QSize available = screen->availableGeometry().size();
    return {std::max(1, available.width() - frame.left() - frame.right()),
            std::max(1, available.height() - frame.top() - frame.bottom())};
}

namespace {

constexpr int kWindowManagerMoveMilliseconds = 1000;
constexpr int kMostRestores = 4;

// Puts the window's frame at `position`, the client area of size `client` inside it.
void putFrameAt(QWidget& window, QPoint position, QSize client, const QMargins& frame, bool always) {
    if (frame.isNull()) {
        // No frame seen: the window manager puts the frame's corner where it is asked to.
        if (window.pos() != position || always) window.move(position);
        return;
    }
    // Hidden and shown again for a resize, the window may for a while read as having no
    // frame, and a move would then put its title bar above the screen: the frame seen
    // before places the window's client area instead.
    const QRect area(position + QPoint(frame.left(), frame.top()), client);
    if (window.geometry() != area || always) window.setGeometry(area);
}

}  // namespace

void placeWindow(QWidget& window, const WindowGeometry& geometry, QSize client, Placement& placement) {
    QMargins& frame = placement.frame;
    if (window.size() != client || window.minimumSize() != client) window.setFixedSize(client);
    // The window system may still report a size asked for earlier (a size typed while the
    // resize for the one before was under way): the widget then holds that size while its
    // fixed size is already the new one, and setFixedSize does nothing. The size last
    // applied is asked for again, so that it wins.
    if (window.size() != client) window.resize(client);
    const QMargins seen = seenFrame(window);
    if (!seen.isNull()) frame = seen;
    const QPoint wanted = screenPosition(geometry.Left, geometry.Top, window.devicePixelRatioF());
    const QScreen* screen = window.screen();
    const QPoint position =
        screen ? keptWithin(screen->availableGeometry(), wanted, client.grownBy(frame)) : wanted;
    // A window never moved is placed by the window manager as it likes (often centred):
    // the first move, also to where the window already is, makes the position the program's.
    putFrameAt(window, position, client, frame, !window.testAttribute(Qt::WA_Moved));
    placement.framePosition = position;
    placement.since.start();
    placement.restores = 0;
    window.setVisible(geometry.Visible);
}

void keepPlacement(QWidget& window, Placement& placement) {
    if (!window.isVisible() || !placement.since.isValid() ||
        placement.since.elapsed() > kWindowManagerMoveMilliseconds || placement.restores >= kMostRestores)
        return;
    if (window.pos() == placement.framePosition) return;
    ++placement.restores;
    putFrameAt(window, placement.framePosition, window.size(), placement.frame, false);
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
