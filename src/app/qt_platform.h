#pragma once
// The desktop platform: the control panel and the display window as Qt widgets over the
// windows' logic. Every user action goes to a handler of Program; everything the program
// changes is shown by the widgets. Nothing is decided here that quorvane-batch would not
// decide the same way.

#include <QMenu>
#include <QObject>
#include <QElapsedTimer>
#include <QTimer>
#include <array>
#include <memory>

#include "ui/platform.h"
#include "ui/program.h"

namespace quorvane {

class ControlPanelWindow;
class DisplayWindowWidget;
class ManualWindow;
class MovieController;
class PosterController;

class QtPlatform final : public QObject, public Platform {
    Q_OBJECT

public:
    explicit QtPlatform(const PipelineOptions& pipeline = defaultPipelineOptions());
    ~QtPlatform() override;

    // Loads the control panel, which sets up and shows both windows.
    void start();

    Program& program() { return program_; }
    ControlPanelWindow& panel() { return *panel_; }
    DisplayWindowWidget& display() { return *display_; }
    PosterController& posters() { return *posters_; }
    // Help > Manual's window, once it has been opened.
    ManualWindow* manual() const { return manual_.get(); }
    MovieController& movies() { return *movies_; }
    bool hasEnded() const { return ended_; }

    // Platform.
    void windowChanged(Window window) override;
    void textChanged(Box box) override;
    void captionChanged(Caption caption) override;
    bool canShowDisplay(int width, int height) override;
    void pumpEvents(PumpPoint point) override;
    void rowDrawn() override;
    void renderEnded() override;
    float secondsSinceMidnight() override;
    std::optional<double> reactionSeconds() override;
    void showMessage(const std::string& text) override;
    void addMessage(const std::string& text) override;
    void clearMessage() override;
    void endProgram() override;

signals:
    // The program has ended: both windows are hidden and the application should quit.
    void programEnded();
    // A render has drawn one more row.
    void rowFinished();

private:
    void showPendingTexts();
    void addShortcuts();
    // The control panel's menu bar (panel_menus.cpp).
    void addMenus();
    void showPrecisionInMenu();
    void showManual();

    Program program_;
    // While a render runs, the texts it writes (the row, the highest count) are shown at
    // most once a frame: repainting the boxes at every row would cost more than the rows.
    std::array<bool, kBoxCount> textPending_{};
    QTimer textTimer_;
    std::unique_ptr<DisplayWindowWidget> display_;
    std::unique_ptr<ControlPanelWindow> panel_;
    std::unique_ptr<PosterController> posters_;  // ended first: a running poster stops
    std::unique_ptr<MovieController> movies_;    // and a running movie
    std::unique_ptr<ManualWindow> manual_;
    QMenu* precisionMenu_ = nullptr;
    QElapsedTimer reactionClock_;
    bool ended_ = false;
};

}  // namespace quorvane
