// The display window paints when no new thread can be started. Under an address space
// limit the stack of a new thread may not be had; Qt's own painting then must not wait
// for helper threads that never start, or the program hangs with its session on screen.
// This test makes every thread creation fail (pthread_create is replaced in this
// executable, so Qt's calls reach it) and has the display painted: it must finish, with
// the surface's pixels. A watchdog thread, started before creation fails, ends the test
// with a message if painting hangs.
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "app/control_panel_window.h"
#include "app/display_window_widget.h"
#include "app/qt_platform.h"
#include "support/thread_refusal.h"

using namespace quorvane;

namespace {

// Ends the process with a message unless disarmed within the time given.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              std::unique_lock lock(mutex_);
              if (!disarmed_.wait_for(lock, limit, [this] { return done_; })) {
                  std::fprintf(stderr, "painting hung: it waits for a thread that could not start\n");
                  std::_Exit(1);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        disarmed_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable disarmed_;
    bool done_ = false;
    std::thread thread_;
};

// Whether every row of `painted` holds the surface's pixels from its top-left corner: the
// whole picture, or as much of it as the window shows.
bool showsTheSurface(const QImage& painted, const Surface& surface) {
    const QImage image = painted.convertToFormat(QImage::Format_RGBX8888);
    if (image.isNull() || image.width() > surface.width() || image.height() > surface.height())
        return false;
    for (int y = 0; y < image.height(); ++y)
        if (std::memcmp(image.constScanLine(y), surface.pixels() + qsizetype{y} * surface.width(),
                        static_cast<size_t>(image.width()) * 4) != 0)
            return false;
    return true;
}

}  // namespace

class PaintWithoutThreadsTest : public QObject {
    Q_OBJECT

private slots:
    void theDisplayPaintsWhenNoThreadCanStart();
};

void PaintWithoutThreadsTest::theDisplayPaintsWhenNoThreadCanStart() {
    Watchdog watchdog(std::chrono::seconds(30));
    QtPlatform platform;
    platform.start();
    testing::refuseThreads(true);
    // The window painted whole at the default size, then at a size typed, larger than the
    // screen: the window scrolls, its scroll bars painted too.
    DisplayWindowWidget& display = platform.display();
    const QImage atStart = display.viewport()->grab().toImage();
    QLineEdit* size = platform.panel().box(Box::Tsize);
    size->selectAll();
    QTest::keyClicks(size, "1200");
    const QImage atTyped = display.viewport()->grab().toImage();
    const QImage wholeWindow = display.grab().toImage();
    // The comparison converts the pictures, which Qt may do on helper threads too.
    testing::refuseThreads(false);
    const Surface& surface = platform.program().surface();
    QCOMPARE(atStart.size(), QSize(500, 500));
    QCOMPARE(surface.width(), 1200);
    QVERIFY(showsTheSurface(atTyped, surface));
    QVERIFY(display.verticalScrollBar()->isVisible());
    QVERIFY(wholeWindow.width() > atTyped.width());
}

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    PaintWithoutThreadsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "paint_without_threads_test.moc"
