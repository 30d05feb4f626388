#pragma once
// A dialog, then the job it asks for on its own threads, one job at a time, its outcome on
// the control panel's message line: what the poster and the movie have in common. The
// program's state is only read: a job changes no picture, history or text.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "app/background_job.h"
#include "app/job_dialog.h"

namespace quorvane {

class ControlPanelWindow;

class JobController : public QObject {
    Q_OBJECT

public:
    ~JobController() override;

    // Opens the dialog for the current picture (or raises the progress of the running job).
    void openDialog();
    // Whether a new job may be asked for: none is running.
    bool idle() const { return !job_ || !job_->running(); }

protected:
    using MakeJob = std::function<std::unique_ptr<BackgroundJob>()>;

    explicit JobController(ControlPanelWindow& panel);

    // A new dialog for the current picture.
    virtual std::unique_ptr<JobDialog> makeDialog() = 0;
    // Render was pressed in the open dialog: the derived controller checks its request,
    // shows a refusal in it or calls startOrAsk.
    virtual void startRequested() = 0;

    // Starts the job at once, or, when a file is already at `path`, once the user has said
    // to replace it with the new `what` ("poster", "movie").
    void startOrAsk(const std::string& path, bool fileThere, const QString& what, MakeJob makeJob);

    // The dialog, also while it waits, hidden, for its job to end.
    JobDialog* anyDialog() const { return dialog_.get(); }
    // The dialog while it is open.
    JobDialog* openedDialog() const { return dialog_ && dialog_->isVisible() ? dialog_.get() : nullptr; }
    BackgroundJob* lastJob() const { return job_.get(); }

private:
    void start(const MakeJob& makeJob);

    ControlPanelWindow& panel_;
    std::unique_ptr<JobDialog> dialog_;
    std::unique_ptr<BackgroundJob> job_;  // after the dialog: a running job is stopped first
};

}  // namespace quorvane
