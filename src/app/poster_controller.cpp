// The poster dialog and the poster's run, from the display's context menu.
#include "app/poster_controller.h"

#include <QProgressDialog>

#include "app/control_panel_window.h"

namespace quorvane {

PosterController::PosterController(const Program& program, ControlPanelWindow& panel,
                                   const PipelineOptions& options)
    : program_(program), panel_(panel), options_(options) {}

PosterController::~PosterController() = default;

void PosterController::openDialog() {
    if (!idle()) {
        job_->progress()->raise();
        return;
    }
    if (!dialog_) {
        dialog_ = std::make_unique<PosterDialog>(program_);
        connect(dialog_.get(), &PosterDialog::renderRequested, this, &PosterController::startRequested);
        connect(dialog_.get(), &QDialog::rejected, this, [this] { dialog_.release()->deleteLater(); });
    }
    dialog_->show();
    dialog_->raise();
}

// The request is checked before the dialog closes, so that a refused size or name can be
// mended in place; what only the file system can refuse is reported when the poster ends.
void PosterController::startRequested() {
    const PosterRequest request = dialog_->request();
    if (std::string refusal = posterRequestRefusal(request); !refusal.empty()) {
        dialog_->showRefusal(QString::fromStdString(refusal));
        return;
    }
    dialog_->hide();
    dialog_.release()->deleteLater();
    job_ = std::make_unique<PosterJob>(request, options_);
    connect(job_.get(), &PosterJob::ended, this,
            [this](const QString& message) { panel_.showMessage(message.toStdString()); });
}

}  // namespace quorvane
