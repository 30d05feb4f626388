#pragma once
// "Render zoom movie…": the dialog, then the movie on its own threads, one movie at a
// time, its outcome on the control panel's message line. The program's state is only
// read: a movie changes no picture, history or text.

#include <QObject>
#include <memory>

#include "app/movie_dialog.h"
#include "app/movie_job.h"

namespace quorvane {

class ControlPanelWindow;

class MovieController final : public QObject {
    Q_OBJECT

public:
    MovieController(const Program& program, ControlPanelWindow& panel, const PipelineOptions& options);
    ~MovieController() override;

    // Opens the dialog for the current picture (or raises the progress of the running movie).
    void openDialog();
    bool idle() const { return !job_ || !job_->running(); }

    // The dialog while it is open (not while it waits, hidden, for its movie to end).
    MovieDialog* dialog() const { return dialog_ && dialog_->isVisible() ? dialog_.get() : nullptr; }
    MovieJob* job() const { return job_.get(); }

private:
    void startRequested();
    void start(const movie::MovieRequest& request);

    const Program& program_;
    ControlPanelWindow& panel_;
    PipelineOptions options_;
    std::unique_ptr<MovieDialog> dialog_;
    std::unique_ptr<MovieJob> job_;
};

}  // namespace quorvane
