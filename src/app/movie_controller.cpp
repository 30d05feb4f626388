// The zoom movie dialog and the movie's run.
#include "app/movie_controller.h"

#include <QProgressDialog>

#include "app/control_panel_window.h"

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
// the movie ends.
void MovieController::startRequested() {
    const movie::MovieRequest request = dialog_->request();
    if (std::string refusal = movie::movieRequestRefusal(request); !refusal.empty()) {
        dialog_->showRefusal(QString::fromStdString(refusal));
        return;
    }
    dialog_->hide();
    dialog_.release()->deleteLater();
    job_ = std::make_unique<MovieJob>(request, options_);
    connect(job_.get(), &MovieJob::ended, this,
            [this](const QString& message) { panel_.showMessage(message.toStdString()); });
}

}  // namespace quorvane
