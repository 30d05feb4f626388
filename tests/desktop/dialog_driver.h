#pragma once
// The desktop program driven through the dialogs of File's renders (Render poster…,
// Render zoom movie…) on the offscreen platform, and a scratch folder for their files.
#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/control_panel_window.h"
#include "app/display_window_widget.h"
#include "app/movie_controller.h"
#include "app/poster_controller.h"
#include "app/qt_platform.h"

namespace quorvane::testing {

struct DialogDesktop {
    QtPlatform platform;
    explicit DialogDesktop(const PipelineOptions& options = defaultPipelineOptions()) : platform(options) {
        platform.start();
    }
    ControlPanelWindow& panel() { return platform.panel(); }
    DisplayWindowWidget& display() { return platform.display(); }
    PosterController& posters() { return platform.posters(); }
    MovieController& movies() { return platform.movies(); }
    QString text(Box box) { return panel().box(box)->text(); }
    std::vector<QString> texts() {
        std::vector<QString> all;
        for (int i = 0; i < kBoxCount; ++i) all.push_back(text(static_cast<Box>(i)));
        return all;
    }
    void type(Box box, const QString& text) {
        QLineEdit* edit = panel().box(box);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // "Render poster…" and "Render zoom movie…" from the control panel's File menu, by
    // their captions: the dialog they open, or null.
    PosterDialog* openPosterDialog() {
        return trigger("renderPoster", "Render &poster…") ? posters().dialog() : nullptr;
    }
    MovieDialog* openMovieDialog() {
        return trigger("renderMovie", "Render zoom &movie…") ? movies().dialog() : nullptr;
    }
    // Draws a deep view at 1e150, its centre typed with the 150 digits and more that the
    // depth takes: a picture whose name is longer than a folder takes.
    void drawDeepViewNamedPastTheLimit() {
        QTest::mouseClick(panel().precisionSwitch(), Qt::LeftButton);
        const QString digits = QString("31415926535897932384").repeated(5);
        type(Box::Txcenter, "-0.674142096889396861399387601038445061109868977304660590079605" + digits);
        type(Box::Tycenter, "0.176126776477694977771993022712007711168747243120567710766267" + digits);
        type(Box::TAmpl, "1e150");
        panel().startButton()->click();
    }
    // Presses the dialog's Render.
    void render(QDialog& dialog) { dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); }

private:
    bool trigger(const char* name, const char* caption) {
        auto* item = panel().menuBar()->findChild<QAction*>(QString::fromLatin1(name));
        if (!item || item->text() != QString::fromUtf8(caption)) return false;
        item->trigger();
        return true;
    }
};

// An empty folder of the test's own (named after the test program), removed with what is
// in it at the end.
struct ScratchDir {
    std::filesystem::path path;
    ScratchDir()
        : path(std::filesystem::temp_directory_path() /
               (QCoreApplication::applicationName().toStdString() + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ScratchDir() { std::filesystem::remove_all(path); }
    QString dir() const { return QString::fromStdString(path.string() + "/"); }
};

}  // namespace quorvane::testing
