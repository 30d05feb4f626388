#include "app/qt_platform.h"

#include <QCoreApplication>
#include <QShortcut>
#include <QTime>
#include <utility>

#include "app/control_panel_window.h"
#include "app/display_window_widget.h"
#include "app/help_windows.h"
#include "app/movie_controller.h"
#include "app/poster_controller.h"

namespace quorvane {

QtPlatform::QtPlatform(const PipelineOptions& pipeline)
    : program_(*this, pipeline),
      display_(std::make_unique<DisplayWindowWidget>(program_)),
      panel_(std::make_unique<ControlPanelWindow>(program_)),
      posters_(std::make_unique<PosterController>(program_, *panel_, pipeline)),
      movies_(std::make_unique<MovieController>(program_, *panel_, pipeline)) {
    reactionClock_.start();
    textTimer_.setSingleShot(true);
    textTimer_.setInterval(16);
    connect(&textTimer_, &QTimer::timeout, this, [this] { showPendingTexts(); });
    addShortcuts();
    addMenus();
}

// Escape stops a render from either window (the display has the focus after a press on
// it), but not from the poster's dialogs, where it closes or cancels them. Ctrl+Q (File >
// Quit) ends the program from any window.
void QtPlatform::addShortcuts() {
    for (QWidget* window : {static_cast<QWidget*>(panel_.get()), static_cast<QWidget*>(display_.get())}) {
        auto* stop = new QShortcut(QKeySequence(Qt::Key_Escape), window);
        connect(stop, &QShortcut::activated, this, [this] { program_.stopRunningRender(); });
    }
    // On the display, which has no text to edit, Backspace goes back as in a browser.
    auto* back = new QShortcut(QKeySequence(Qt::Key_Backspace), display_.get());
    connect(back, &QShortcut::activated, this, [this] { program_.goBack(); });
}

QtPlatform::~QtPlatform() = default;

void QtPlatform::start() { program_.Form_Load(); }

void QtPlatform::windowChanged(Window window) {
    // Once the program has ended nothing shows a window again, not even a resize that
    // was half done when End was handled in its event pump.
    if (ended_) return;
    if (window == Window::Form1) {
        panel_->applyGeometry(program_.window(Window::Form1));
    } else {
        display_->setRoomBeside(panel_->frameGeometry().width());
        display_->applyGeometry(program_.window(Window::Form2));
    }
    // A panel that does not fit beside the display stands over it, at the right edge of
    // the screen: it is kept above the display, also when the display is shown again
    // after a resize, so that its controls stay within reach.
    if (panel_->isVisible() && display_->isVisible() &&
        panel_->frameGeometry().intersects(display_->frameGeometry()))
        panel_->raise();
}

void QtPlatform::textChanged(Box box) {
    // A press, or a render taking the selection, changes what the display marks over it.
    if (box == Box::Txp1 || box == Box::Typ1 || box == Box::Txp2 || box == Box::Typ2)
        display_->selectionChanged();
    textPending_[static_cast<int>(box)] = true;
    if (!program_.rendering())
        showPendingTexts();
    else if (!textTimer_.isActive())
        textTimer_.start();
}

void QtPlatform::showPendingTexts() {
    textTimer_.stop();
    for (int i = 0; i < kBoxCount; ++i)
        if (std::exchange(textPending_[i], false)) panel_->showText(static_cast<Box>(i));
}

void QtPlatform::renderEnded() {
    if (!program_.rendering()) showPendingTexts();
}

bool QtPlatform::canShowDisplay(int width, int height) { return display_->canShow(width, height); }

void QtPlatform::captionChanged(Caption caption) {
    panel_->showCaption(caption);
    if (caption == Caption::LDeep) showPrecisionInMenu();
}

// Runs the window events that are waiting, once: a render calls this at the start of
// every row, which is when the picture is repainted and Stop, the file switch, the boxes
// and presses on the display are handled.
void QtPlatform::pumpEvents(PumpPoint) { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtPlatform::rowDrawn() { emit rowFinished(); }

float QtPlatform::secondsSinceMidnight() {
    return static_cast<float>(QTime::currentTime().msecsSinceStartOfDay() / 1000.0);
}

std::optional<double> QtPlatform::reactionSeconds() {
    return static_cast<double>(reactionClock_.nsecsElapsed()) / 1e9;
}

void QtPlatform::showMessage(const std::string& text) { panel_->showMessage(text); }
void QtPlatform::addMessage(const std::string& text) { panel_->addMessage(text); }
void QtPlatform::clearMessage() { panel_->showMessage({}); }

// The program calls this only once no render runs any more, so no render's event pump is
// left to come back to: the application's main loop takes the quit and returns.
void QtPlatform::endProgram() {
    if (ended_) return;
    ended_ = true;
    panel_->hide();
    display_->hide();
    emit programEnded();
}

}  // namespace quorvane
