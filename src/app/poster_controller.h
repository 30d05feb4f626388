#pragma once
// "Render poster…" of the display's context menu: the dialog, then the poster on its own
// threads, one poster at a time, its outcome on the control panel's message line. The
// program's state is only read: a poster changes no picture, history or text.

#include <QObject>
#include <memory>

#include "app/poster_dialog.h"
#include "app/poster_job.h"

namespace quorvane {

class ControlPanelWindow;

class PosterController final : public QObject {
    Q_OBJECT

public:
    PosterController(const Program& program, ControlPanelWindow& panel, const PipelineOptions& options);
    ~PosterController() override;

    // Opens the dialog for the current picture (or raises the one already open).
    void openDialog();
    // Whether a new poster may be asked for: none is being rendered.
    bool idle() const { return !job_ || !job_->running(); }

    // The dialog while it is open (not while it waits, hidden, for its poster to end).
    PosterDialog* dialog() const { return dialog_ && dialog_->isVisible() ? dialog_.get() : nullptr; }
    PosterJob* job() const { return job_.get(); }

private:
    void startRequested();
    void start(const PosterRequest& request);

    const Program& program_;
    ControlPanelWindow& panel_;
    PipelineOptions options_;
    std::unique_ptr<PosterDialog> dialog_;
    std::unique_ptr<PosterJob> job_;
};

}  // namespace quorvane
