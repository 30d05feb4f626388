// The poster dialog and the poster's run, from the display's context menu.
#include "app/poster_controller.h"

#include <QProgressDialog>
#include <filesystem>
#include <system_error>

#include "app/control_panel_window.h"
#include "app/dialog_parts.h"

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
// A file already at the path is replaced only when the user says so.
void PosterController::startRequested() {
    const PosterRequest request = dialog_->request();
    if (std::string refusal = posterRequestRefusal(request); !refusal.empty()) {
        dialog_->showRefusal(QString::fromStdString(refusal));
        return;
    }
    std::error_code error;
    if (!std::filesystem::exists(request.path, error)) {
        start(request);
        return;
    }
    askToReplace(*dialog_, QString::fromStdString(request.path), QStringLiteral("poster"), this,
                 [this, request] {
                     if (dialog_ && idle()) start(request);
                 });
}

// The dialog is only hidden while its poster runs: when the poster cannot be written it is
// shown again with what was typed and the reason, to be mended; otherwise it goes.
void PosterController::start(const PosterRequest& request) {
    dialog_->hide();
    job_ = std::make_unique<PosterJob>(request, options_);
    connect(job_.get(), &PosterJob::ended, this, [this](const QString& message) {
        panel_.showMessage(message.toStdString());
        if (!dialog_) return;
        if (job_->outcome() == PosterOutcome::Status::Failed) {
            dialog_->showRefusal(message);
            dialog_->show();
            dialog_->raise();
        } else {
            dialog_.release()->deleteLater();
        }
    });
}

}  // namespace quorvane
