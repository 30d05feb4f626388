#pragma once
// "Render zoom movie…": the movie dialog, then the movie beside the windows.

#include <memory>

#include "app/job_controller.h"
#include "app/movie_dialog.h"
#include "app/movie_job.h"

namespace quorvane {

class MovieController final : public JobController {
    Q_OBJECT

public:
    MovieController(const Program& program, ControlPanelWindow& panel, const PipelineOptions& options);

    // The dialog while it is open (not while it waits, hidden, for its movie to end).
    MovieDialog* dialog() const { return static_cast<MovieDialog*>(openedDialog()); }
    MovieJob* job() const { return static_cast<MovieJob*>(lastJob()); }

private:
    std::unique_ptr<JobDialog> makeDialog() override;
    void startRequested() override;

    const Program& program_;
    PipelineOptions options_;
};

}  // namespace quorvane
