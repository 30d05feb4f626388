#pragma once
// A poster rendered on threads of its own beside the windows: the render's event pump and
// every control go on as before while it runs. A progress dialog shows its rows and
// cancels it; when it ends, its outcome goes to the control panel's message line.

#include <QObject>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>

#include "export/poster_file.h"

class QProgressDialog;

namespace quorvane {

class PosterJob final : public QObject {
    Q_OBJECT

public:
    PosterJob(const PosterRequest& request, const PipelineOptions& options, QObject* parent = nullptr);
    // Stops the poster after its row and waits for it: its incomplete file is removed.
    ~PosterJob() override;

    void cancel() { stop_ = true; }
    bool running() const { return !finished_; }
    QProgressDialog* progress() const { return progress_.get(); }

signals:
    // The poster has ended; `message` says how.
    void ended(const QString& message);

private:
    void poll();

    std::unique_ptr<QProgressDialog> progress_;
    QTimer poll_;
    std::atomic<bool> stop_{false};
    std::atomic<int> rows_{0};
    std::atomic<bool> done_{false};
    bool finished_ = false;
    PosterOutcome outcome_;
    std::thread thread_;
};

}  // namespace quorvane
