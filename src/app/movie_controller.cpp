// The zoom movie dialog and the movie's run.
#include "app/movie_controller.h"

#include <QProgressDialog>
#include <filesystem>
#include <system_error>

#include "app/control_panel_window.h"
#include "app/dialog_parts.h"

namespace quorvane {

MovieController::MovieController(const Program& program, ControlPanelWindow& panel,
                                 const PipelineOptions& options)
    : program_(program), panel_(panel), options_(options) {}

MovieController::~MovieController() = default;

void MovieController::openDialog() {
    if (!idle()) {
        job_->progress()->raise();
        return;
    }
    if (!dialog_) {
        dialog_ = std::make_unique<MovieDialog>(program_);
        connect(dialog_.get(), &MovieDialog::renderRequested, this, &MovieController::startRequested);
        connect(dialog_.get(), &QDialog::rejected, this, [this] { dialog_.release()->deleteLater(); });
    }
    dialog_->show();
    dialog_->raise();
}

// The request is checked before the dialog closes, so that a refused size or name can be
// mended in place; what only the file system or the encoder can refuse is reported when
// the movie ends. A movie file already at the path is replaced only when the user says so.
void MovieController::startRequested() {
    const movie::MovieRequest request = dialog_->request();
    if (std::string refusal = movie::movieRequestRefusal(request); !refusal.empty()) {
        dialog_->showRefusal(QString::fromStdString(refusal));
        return;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(request.path, error)) {
        start(request);
        return;
    }
    askToReplace(*dialog_, QString::fromStdString(request.path), QStringLiteral("movie"), this,
                 [this, request] {
                     if (dialog_ && idle()) start(request);
                 });
}

// The dialog is only hidden while its movie runs: when the movie cannot be made (no
// encoder, a folder it cannot write) it is shown again with what was typed and the reason;
// otherwise it goes.
void MovieController::start(const movie::MovieRequest& request) {
    dialog_->hide();
    job_ = std::make_unique<MovieJob>(request, options_);
    connect(job_.get(), &MovieJob::ended, this, [this](const QString& message) {
        panel_.showMessage(message.toStdString());
        if (!dialog_) return;
        if (job_->outcome() == movie::MovieOutcome::Status::Failed) {
            dialog_->showRefusal(message);
            dialog_->show();
            dialog_->raise();
        } else {
            dialog_.release()->deleteLater();
        }
    });
}

}  // namespace quorvane
