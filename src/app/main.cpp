// quorvane: the desktop program. The control panel and the display window, over the same
// program that quorvane-batch runs from a script.
#include <QApplication>

#include <csignal>
#include <iostream>

#include "app/command_line.h"
#include "app/ending_signals.h"
#include "app/qt_platform.h"
#include "ui/pipeline_settings.h"

int main(int argc, char** argv) {
    if (const auto status = quorvane::answerInformationalOption(argc, argv, std::cout)) return *status;
    // Whole device pixels per picture pixel keep the picture crisp on a high-density screen.
    // A picture file that grows past the file size limit, and a poster into a pipe whose
    // reader has gone, are writes that fail, reported and removed like any other, not the
    // end of the program.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
    QApplication application(argc, argv);
    if (const auto status = quorvane::refuseLeftoverArguments(argc, argv, std::cerr)) return *status;
    QApplication::setApplicationName(QStringLiteral("quorvane"));
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvane"));
    // The program decides when it ends (End, or closing a window once no render runs).
    QApplication::setQuitOnLastWindowClosed(false);

    quorvane::QtPlatform platform(quorvane::pipelineOptionsFromEnvironment(std::cerr));
    QObject::connect(&platform, &quorvane::QtPlatform::programEnded, &application,
                     &QCoreApplication::quit, Qt::QueuedConnection);
    // Ctrl+C, SIGTERM and a hangup end the program as End does.
    quorvane::EndingSignals endings;
    QObject::connect(&endings, &quorvane::EndingSignals::received, &platform,
                     [&platform] { platform.program().closeWindow(); });
    platform.start();
    return application.exec();
}
