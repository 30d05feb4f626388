// Random use of the desktop program: a seeded sequence of what a user does with the real
// widgets (texts pasted into every box, ordinary and extreme numbers among them, presses,
// double-clicks, drags and wheel notches on the display, Start, the file and precision
// switches, Stop, End and Escape in the middle of renders, End and a new start). The
// program must never crash or hang; whenever no render runs the End button reads "End";
// and every picture file left is a complete picture, or the header and the whole rows of
// a stopped one.
//
// QUORVANE_CHAOS_STEPS sets the number of steps (300 by default, a few seconds) and
// QUORVANE_CHAOS_SEED the seed (a fixed one by default, so that a run is repeatable); a
// failure names the seed and the step.
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/control_panel_window.h"
#include "app/display_window_widget.h"
#include "app/qt_platform.h"
#include "support/bitmap_reader.h"
#include "support/files.h"

using namespace quorvane;

namespace {

namespace fs = std::filesystem;

// The display stays small, so that each render, deep ones included, takes milliseconds.
constexpr int kSide = 48;

const std::vector<QString> kSizes = {"1", "7", "16", "33", "48", "0", "-3", "abc", "99999", " 20", "31.5"};
const std::vector<QString> kAmplifications = {"1",      "4",    "0",     "-2",   "1e-300", "1e20",
                                              "1e-5",   "abc",  "1e400", "0.5",  "+3",     "1e12"};
const std::vector<QString> kCentres = {"0",  "-0.5", "1e200", "-1e300", "0.43059821276", "1e-400",
                                       "x",  " 0.3", "-0.674142096889396861399387601038", "1e308"};
const std::vector<QString> kPoints = {"0", "0.5", "1", "-1", "0.25", "abc", "1e300", "0.75"};
const std::vector<QString> kPictures = {"0", "1", "2", "40", "41", "-1", "abc", "3.5"};
const std::vector<QString> kNames = {"Q", "", "a b", "Quorvane", " lead"};

int envNumber(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::atoi(text) : fallback;
}

struct Desktop {
    QtPlatform platform;
    QSignalSpy ended{&platform, &QtPlatform::programEnded};
    Desktop() { platform.start(); }
    ControlPanelWindow& panel() { return platform.panel(); }
    DisplayWindowWidget& display() { return platform.display(); }
};

class Chaos {
public:
    Chaos(unsigned seed, const QString& directory) : random_(seed), directory_(directory) { restart(); }

    // One random action; its description.
    QString step() {
        if (desktop_->platform.hasEnded()) {
            restart();
            return "a new start";
        }
        switch (pick(14)) {
            case 0: return paste(Box::Tsize, kSizes);
            case 1: return paste(Box::TAmpl, kAmplifications);
            case 2: return paste(pick(2) ? Box::Txcenter : Box::Tycenter, kCentres);
            case 3: return paste(std::vector<Box>{Box::Txp1, Box::Typ1, Box::Txp2, Box::Typ2}[pick(4)], kPoints);
            case 4: return paste(Box::Tpicture, kPictures);
            case 5: return paste(Box::Tflname, kNames);
            case 6: return press();
            case 7: return doubleClick();
            case 8: return wheel();
            case 9: return drag();
            case 10:
            case 11: return start();
            case 12: QTest::mouseClick(desktop_->panel().fileSwitch(), Qt::LeftButton); return "the file switch";
            default:
                if (pick(8) == 0) {
                    desktop_->panel().endButton()->click();
                    return "End";
                }
                QTest::mouseClick(desktop_->panel().precisionSwitch(), Qt::LeftButton);
                return "the precision switch";
        }
    }

    // What is wrong once the step is over, or the empty text.
    QString fault() {
        Program& program = desktop_->platform.program();
        if (!desktop_->platform.hasEnded() && !program.rendering() &&
            desktop_->panel().endButton()->text() != "End")
            return "End reads \"" + desktop_->panel().endButton()->text() + "\" after the step";
        return {};
    }

private:
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
    QPoint point() { return {pick(kSide), pick(kSide)}; }

    void restart() {
        desktop_.reset();
        desktop_ = std::make_unique<Desktop>();
        pasteText(Box::Tsize, QString::number(kSide));
        pasteText(Box::Tdirname, directory_ + "/");
    }

    // As a paste: the whole text replaced in one edit.
    void pasteText(Box box, const QString& text) {
        QLineEdit* edit = desktop_->panel().box(box);
        edit->selectAll();
        edit->insert(text);
    }
    QString paste(Box box, const std::vector<QString>& texts) {
        const QString text = texts[pick(static_cast<int>(texts.size()))];
        pasteText(box, text);
        return QString("\"%1\" into %2").arg(text, QString::fromStdString(Program::boxName(box)));
    }

    // Stop, Escape or End at a random row of the render the step starts, or nothing.
    void meddleDuringRender() {
        const int choice = pick(4);
        if (choice == 3) return;
        auto connection = std::make_shared<QMetaObject::Connection>();
        const int afterRows = pick(kSide);
        *connection = QObject::connect(
            &desktop_->platform, &QtPlatform::rowFinished,
            [this, connection, choice, afterRows, drawn = 0]() mutable {
                if (++drawn < afterRows) return;
                QObject::disconnect(*connection);
                QMetaObject::invokeMethod(&desktop_->platform, [this, choice] {
                    if (choice == 0) desktop_->panel().endButton()->click();  // Stop
                    if (choice == 1) desktop_->platform.program().stopRunningRender();  // Escape
                    if (choice == 2) desktop_->platform.program().closeWindow();  // End, as a close
                }, Qt::QueuedConnection);
            });
        pending_ = connection;
    }
    void forgetMeddling() {
        if (pending_) QObject::disconnect(*pending_);
        pending_.reset();
    }

    QString start() {
        meddleDuringRender();
        desktop_->panel().startButton()->click();
        forgetMeddling();
        return "Start";
    }
    QString press() {
        const QPoint at = point();
        const Qt::MouseButton button = pick(4) == 0 ? Qt::RightButton : Qt::LeftButton;
        QTest::mousePress(&desktop_->display(), button, {}, at);
        QTest::mouseRelease(&desktop_->display(), button, {}, at);
        return QString("a press at %1,%2").arg(at.x()).arg(at.y());
    }
    QString doubleClick() {
        const QPoint at = point();
        meddleDuringRender();
        QTest::mousePress(&desktop_->display(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(&desktop_->display(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(&desktop_->display(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(&desktop_->display(), Qt::LeftButton, {}, at);
        forgetMeddling();
        return QString("a double-click at %1,%2").arg(at.x()).arg(at.y());
    }
    QString drag() {
        const QPoint from = point(), to = point();
        QTest::mousePress(&desktop_->display(), Qt::LeftButton, {}, from);
        QTest::mouseMove(&desktop_->display(), to);
        QTest::mouseRelease(&desktop_->display(), Qt::LeftButton, {}, to);
        return QString("a drag from %1,%2 to %3,%4").arg(from.x()).arg(from.y()).arg(to.x()).arg(to.y());
    }
    QString wheel() {
        const QPoint at = point();
        const int notches = (pick(2) ? 1 : -1) * (1 + pick(3));
        meddleDuringRender();
        QWheelEvent event(at, desktop_->display().mapToGlobal(at), {}, {0, 120 * notches}, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&desktop_->display(), &event);
        QCoreApplication::processEvents();
        forgetMeddling();
        return QString("%1 wheel notches at %2,%3").arg(notches).arg(at.x()).arg(at.y());
    }

    std::mt19937 random_;
    QString directory_;
    std::unique_ptr<Desktop> desktop_;
    std::shared_ptr<QMetaObject::Connection> pending_;
};

}  // namespace

class ChaosTest : public QObject {
    Q_OBJECT

private slots:
    void randomUseLeavesNoBrokenFile();
};

void ChaosTest::randomUseLeavesNoBrokenFile() {
    const unsigned seed = static_cast<unsigned>(envNumber("QUORVANE_CHAOS_SEED", 20261225));
    const int steps = envNumber("QUORVANE_CHAOS_STEPS", 300);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Chaos chaos(seed, dir.path());
    QString done;
    for (int k = 0; k < steps; ++k) {
        done = chaos.step();
        const QString fault = chaos.fault();
        QVERIFY2(fault.isEmpty(), qPrintable(QString("seed %1, step %2 (%3): %4").arg(seed).arg(k).arg(done, fault)));
    }
    int pictures = 0;
    for (const auto& entry : fs::directory_iterator(dir.path().toStdString())) {
        const std::string fault =
            testing::pictureFileFault(testing::readFile(entry.path()), entry.path().filename().string());
        QVERIFY2(fault.empty(), qPrintable(QString("seed %1: %2").arg(seed).arg(QString::fromStdString(fault))));
        ++pictures;
    }
    qInfo("%d steps, %d picture files, seed %u", steps, pictures, seed);
}

QTEST_MAIN(ChaosTest)
#include "chaos_test.moc"
