// Times renders of the start-up picture in the desktop program (real widgets, repainting
// as they draw) against the same renders in quorvane-batch's headless runner, and prints
// the ratio. Run it on a real display or under Xvfb; QT_QPA_PLATFORM=offscreen works too.
//
//     quorvane_desktop_bench [RENDERS] [SIZE]
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/display_window_widget.h"
#include "app/qt_platform.h"
#include "batch/runner.h"
#include "batch/script.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> seconds) {
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

std::vector<double> desktopRenders(int renders, const std::string& size) {
    quorvane::QtPlatform platform;
    platform.start();
    quorvane::Program& program = platform.program();
    program.typeText(quorvane::Box::Tsize, size);
    QCoreApplication::processEvents();
    std::vector<double> seconds;
    for (int i = 0; i < renders; ++i) {
        const auto start = Clock::now();
        program.Command_Start_Click();
        // The picture counts as drawn once the whole of it has been painted on the screen.
        platform.display().repaint();
        QCoreApplication::processEvents();
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    return seconds;
}

std::vector<double> headlessRenders(int renders, const std::string& size) {
    std::ostringstream out, err;
    quorvane::batch::Runner runner(out, err);
    const auto parsed = quorvane::batch::parseScript("type Tsize " + size + "\n");
    runner.run(parsed.actions);
    // The runner's program is driven directly for each render, as its script would.
    auto& program = const_cast<quorvane::Program&>(runner.program());
    std::vector<double> seconds;
    for (int i = 0; i < renders; ++i) {
        const auto start = Clock::now();
        program.Command_Start_Click();
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int renders = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const std::string size = argc > 2 ? argv[2] : "500";
    const double desktop = median(desktopRenders(renders, size));
    const double headless = median(headlessRenders(renders, size));
    std::printf("start-up picture %s x %s, median of %d renders (platform %s)\n", size.c_str(),
                size.c_str(), renders, qPrintable(QGuiApplication::platformName()));
    std::printf("  desktop program   %8.2f ms\n", desktop * 1e3);
    std::printf("  quorvane-batch    %8.2f ms\n", headless * 1e3);
    std::printf("  desktop / batch   %8.2f (at most 2 wanted)\n", desktop / headless);
    return 0;
}
