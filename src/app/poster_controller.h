#pragma once
// "Render poster…": the poster dialog, then the poster beside the windows.

#include <memory>

#include "app/job_controller.h"
#include "app/poster_dialog.h"
#include "app/poster_job.h"

namespace quorvane {

class PosterController final : public JobController {
    Q_OBJECT

public:
    PosterController(const Program& program, ControlPanelWindow& panel, const PipelineOptions& options);

    // The dialog while it is open (not while it waits, hidden, for its poster to end).
    PosterDialog* dialog() const { return static_cast<PosterDialog*>(openedDialog()); }
    PosterJob* job() const { return static_cast<PosterJob*>(lastJob()); }

private:
    std::unique_ptr<JobDialog> makeDialog() override;
    void startRequested() override;

    const Program& program_;
    PipelineOptions options_;
};

}  // namespace quorvane
