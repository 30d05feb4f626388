// The desktop program with less memory than a picture size asks for. The test runs this
// same program again in a child process under an address space limit, where it drives
// the real windows as a user would: it types a size too large for the memory into Size,
// then a smaller one, saves a render and ends with End. The child reports what its
// windows showed; the test checks that the size was refused with a message, the display
// kept its size, the render's file is complete and the program ended normally.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMenuBar>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/control_panel_window.h"
#include "app/display_window_widget.h"
#include "app/qt_platform.h"
#include "support/batch_child.h"
#include "support/memory_limit.h"

using namespace quorvane;

namespace {

constexpr const char* kDriveFlag = "--drive-under-limit";
constexpr int kLimitNotSet = 125;

// The size of the picture the display shows (in a window as large as fits on the screen).
QString sizeOf(const DisplayWindowWidget& display) {
    return QString("%1x%2").arg(display.pictureSize().width()).arg(display.pictureSize().height());
}

// In the child: types into the real widgets and prints one line per observation.
int drive(int argc, char** argv, const char* directory) {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QtPlatform platform;
    QObject::connect(&platform, &QtPlatform::programEnded, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    platform.start();
    ControlPanelWindow& panel = platform.panel();
    const auto type = [&](Box box, const QString& text) {
        panel.box(box)->selectAll();
        QTest::keyClicks(panel.box(box), text);
    };
    const auto report = [&](const char* when) {
        std::printf("%s: display %s, surface %dx%d, message \"%s\"\n", when,
                    qPrintable(sizeOf(platform.display())), platform.program().surface().width(),
                    platform.program().surface().height(),
                    qPrintable(panel.messageLine()->toolTip()));
    };
    type(Box::Tsize, "16384");  // 1638, on the way, is applied as it is typed
    report("16384");
    type(Box::Tsize, "300");
    report("300");
    type(Box::Tdirname, directory);
    QTest::mouseClick(panel.fileSwitch(), Qt::LeftButton);
    QTest::mouseClick(panel.startButton(), Qt::LeftButton);
    report("rendered");
    // File > Quit: a click on End this soon after the render would be taken as a late Stop.
    panel.menuBar()->findChild<QAction*>(QStringLiteral("quit"))->trigger();
    const int status = application.exec();
    std::fflush(stdout);
    return status;
}

// Runs this program as the driver under an address space limit of `bytes`.
testing::Outcome runDriver(uint64_t bytes, const std::string& directory) {
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    return testing::runChild(self, {kDriveFlag, directory}, directory,
                             [bytes] { return testing::limitAddressSpace(bytes, kLimitNotSet); });
}

}  // namespace

class MemoryLimitTest : public QObject {
    Q_OBJECT

private slots:
    void aSizeTheMemoryCannotHoldIsRefused_data();
    void aSizeTheMemoryCannotHoldIsRefused();
};

void MemoryLimitTest::aSizeTheMemoryCannotHoldIsRefused_data() {
    QTest::addColumn<qulonglong>("limit");
    QTest::addColumn<bool>("refused");
    // The program needs a few hundred MiB to start; a 16384 x 16384 surface is 1 GiB. Under
    // the first limit the surface cannot be had; under the second it can, and the window's
    // image is only as large as the part of the picture that fits on the screen.
    QTest::newRow("no room for the surface") << qulonglong{1024 * testing::kMiB} << true;
    QTest::newRow("room for the surface") << qulonglong{2048 * testing::kMiB} << false;
}

void MemoryLimitTest::aSizeTheMemoryCannotHoldIsRefused() {
    if (!testing::kAddressSpaceLimitsWork) QSKIP("address space limits do not work under ASan");
    QFETCH(qulonglong, limit);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string directory = dir.path().toStdString() + "/";
    const testing::Outcome child = runDriver(limit, directory);
    QVERIFY2(child.status == 0, child.err.c_str());
    const std::string first =
        refused ? "16384: display 1638x1638, surface 1638x1638, message \"Size 16384 refused: the "
                  "memory for a picture of 16384 x 16384 pixels could not be had; the display "
                  "keeps 1638 x 1638.\"\n"
                : "16384: display 16384x16384, surface 16384x16384, message \"\"\n";
    QVERIFY2(child.out.find(first) == 0, child.out.c_str());
    // The smaller size is applied and the render drawn at it.
    for (const char* line : {"\n300: display 300x300, surface 300x300,",
                             "\nrendered: display 300x300, surface 300x300,"})
        QVERIFY2(child.out.find(line) != std::string::npos, child.out.c_str());
    const std::filesystem::path picture = directory + "Quorvane.1.300.1.X-0.5.Y0.BMP";
    QVERIFY2(std::filesystem::exists(picture), child.out.c_str());
    QCOMPARE(std::filesystem::file_size(picture), uintmax_t{26 + 300 * 3 * 300});
}

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], kDriveFlag) == 0) return drive(1, argv, argv[2]);
    QApplication application(argc, argv);
    MemoryLimitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "memory_limit_test.moc"
