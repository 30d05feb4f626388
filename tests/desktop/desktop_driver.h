#pragma once
// The desktop program driven through its widgets on the offscreen platform, and the
// headless program run on the same actions as a script, for the tests that compare them.
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include "app/control_panel_window.h"
#include "app/display_window_widget.h"
#include "app/qt_platform.h"
#include "batch/runner.h"
#include "batch/script.h"

namespace quorvane::testing {

// The desktop program, loaded, with its windows on the offscreen platform.
struct Desktop {
    QtPlatform platform;
    QSignalSpy ended{&platform, &QtPlatform::programEnded};
    QSignalSpy rows{&platform, &QtPlatform::rowFinished};

    Desktop() { platform.start(); }
    ControlPanelWindow& panel() { return platform.panel(); }
    DisplayWindowWidget& display() { return platform.display(); }
    QString text(Box box) { return panel().box(box)->text(); }

    // Replaces a box's text key by key, as a user types it.
    void type(Box box, const QString& text) {
        QLineEdit* edit = panel().box(box);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    void press(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(&display(), button, {}, at);
        QTest::mouseRelease(&display(), button, {}, at);
    }
    // A double-click as the window system delivers it: a press, then the double-click.
    void doubleClick(QPoint at) {
        press(at);
        QTest::mouseDClick(&display(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(&display(), Qt::LeftButton, {}, at);
    }
    void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // A key pressed in `widget`, its window active as when the user types into it.
    void key(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        widget->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(widget->window()));
        QTest::keyClick(widget, key, modifiers);
    }

    // Runs `action` from the event pump at the start of the row after `afterRows` more rows.
    void duringRender(int afterRows, std::function<void()> action) {
        auto connection = std::make_shared<QMetaObject::Connection>();
        auto onRow = [this, drawn = 0, afterRows, action, connection]() mutable {
            if (++drawn < afterRows) return;
            QObject::disconnect(*connection);
            QMetaObject::invokeMethod(&platform, action, Qt::QueuedConnection);
        };
        *connection = QObject::connect(&platform, &QtPlatform::rowFinished, onRow);
    }
};

// The headless program after a script.
struct Headless {
    std::ostringstream out, err;
    batch::Runner runner{out, err};
    explicit Headless(const std::string& script) {
        const batch::ParseResult parsed = batch::parseScript(script);
        if (!parsed.error.empty()) qFatal("bad script: %s", parsed.error.c_str());
        runner.run(parsed.actions);
    }
    const Program& program() const { return runner.program(); }
};

inline std::vector<uint32_t> pixelsOf(const Surface& surface) {
    return {surface.pixels(), surface.pixels() + static_cast<size_t>(surface.width()) * surface.height()};
}

// The desktop shows and holds what the headless program holds: the same picture, the same
// texts (the elapsed time aside) and the same captions.
inline void expectSameAsHeadless(Desktop& desktop, const std::string& script) {
    Headless headless(script);
    const Surface& shown = desktop.platform.program().surface();
    const Surface& expected = headless.program().surface();
    QCOMPARE(shown.width(), expected.width());
    QCOMPARE(shown.height(), expected.height());
    QVERIFY(pixelsOf(shown) == pixelsOf(expected));
    for (int i = 0; i < kBoxCount; ++i) {
        const auto box = static_cast<Box>(i);
        if (box == Box::TTime) continue;
        QCOMPARE(desktop.text(box).toStdString(), headless.program().boxText(box));
    }
    QCOMPARE(desktop.panel().endButton()->text().toStdString(),
             headless.program().caption(Caption::Command_End));
}

inline int blackRows(const Surface& surface) {
    int black = 0;
    for (int y = 0; y < surface.height(); ++y) {
        bool allBlack = true;
        for (int x = 0; x < surface.width() && allBlack; ++x) allBlack = surface.colourAt(x, y) == 0;
        black += allBlack;
    }
    return black;
}

}  // namespace quorvane::testing
