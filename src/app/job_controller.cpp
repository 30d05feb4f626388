// The dialog of a job beside the windows, the question before a file is replaced, and the
// job's end.
#include "app/job_controller.h"

#include <QProgressDialog>

#include "app/control_panel_window.h"
#include "app/dialog_parts.h"

namespace quorvane {

JobController::JobController(ControlPanelWindow& panel) : panel_(panel) {}

JobController::~JobController() = default;

void JobController::openDialog() {
    if (!idle()) {
        job_->progress()->raise();
        return;
    }
    if (!dialog_) {
        dialog_ = makeDialog();
        connect(dialog_.get(), &JobDialog::renderRequested, this, [this] { startRequested(); });
        connect(dialog_.get(), &QDialog::rejected, this, [this] { dialog_.release()->deleteLater(); });
    }
    dialog_->show();
    dialog_->raise();
}

// The request was checked before: what only the file system (or the encoder) can refuse
// is reported when the job ends.
void JobController::startOrAsk(const std::string& path, bool fileThere, const QString& what, MakeJob makeJob) {
    if (!fileThere) {
        start(makeJob);
        return;
    }
    askToReplace(*dialog_, QString::fromStdString(path), what, this, [this, makeJob] {
        if (dialog_ && idle()) start(makeJob);
    });
}

// The dialog is only hidden while its job runs: when the job cannot do what was asked it is
// shown again with what was typed and the reason, to be mended; otherwise it goes.
void JobController::start(const MakeJob& makeJob) {
    dialog_->hide();
    job_ = makeJob();
    connect(job_.get(), &BackgroundJob::ended, this, [this](const QString& message) {
        panel_.showMessage(message.toStdString());
        if (!dialog_) return;
        if (job_->failed()) {
            dialog_->showRefusal(message);
            dialog_->show();
            dialog_->raise();
        } else {
            dialog_.release()->deleteLater();
        }
    });
}

}  // namespace quorvane
