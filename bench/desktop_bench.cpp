// Times renders of one view in the desktop program (real widgets, repainting as they draw)
// against the same renders in quorvane-batch's headless runner, and prints the ratio. The
// view is the start-up picture, or the centre and amplification given (typed into the
// panel before the first render, as a user would). Run it on a real display or under Xvfb;
// QT_QPA_PLATFORM=offscreen works too.
//
//     quorvane_desktop_bench [RENDERS] [SIZE] [XCENTER YCENTER AMPLIFICATION]
//     quorvane_desktop_bench 21 1000 0.43059821276 -0.15730391281 460000000   # the deep view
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

// The texts typed before the first render: the size, and the view when one is given.
struct TypedView {
    std::string size;
    std::string xcenter, ycenter, amplification;  // empty: the start-up picture
};

void typeView(quorvane::Program& program, const TypedView& view) {
    program.typeText(quorvane::Box::Tsize, view.size);
    if (view.xcenter.empty()) return;
    program.typeText(quorvane::Box::Txcenter, view.xcenter);
    program.typeText(quorvane::Box::Tycenter, view.ycenter);
    program.typeText(quorvane::Box::TAmpl, view.amplification);
}

std::vector<double> desktopRenders(int renders, const TypedView& view) {
    quorvane::QtPlatform platform;
    platform.start();
    quorvane::Program& program = platform.program();
    typeView(program, view);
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

std::vector<double> headlessRenders(int renders, const TypedView& view) {
    std::ostringstream out, err;
    quorvane::batch::Runner runner(out, err);
    runner.run(quorvane::batch::parseScript("type Tsize " + view.size + "\n").actions);
    // The runner's program is driven directly, as its script would.
    auto& program = const_cast<quorvane::Program&>(runner.program());
    typeView(program, view);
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
    TypedView view{argc > 2 ? argv[2] : "500", "", "", ""};
    if (argc > 5) {
        view.xcenter = argv[3];
        view.ycenter = argv[4];
        view.amplification = argv[5];
    }
    const double desktop = median(desktopRenders(renders, view));
    const double headless = median(headlessRenders(renders, view));
    const std::string name = view.xcenter.empty()
        ? std::string("start-up picture")
        : "view " + view.xcenter + ", " + view.ycenter + " at " + view.amplification;
    std::printf("%s, %s x %s, median of %d renders (platform %s)\n", name.c_str(),
                view.size.c_str(), view.size.c_str(), renders,
                qPrintable(QGuiApplication::platformName()));
    std::printf("  desktop program   %8.2f ms\n", desktop * 1e3);
    std::printf("  quorvane-batch    %8.2f ms\n", headless * 1e3);
    std::printf("  desktop / batch   %8.2f (at most 2 wanted)\n", desktop / headless);
    return 0;
}
