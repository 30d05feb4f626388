#pragma once
// A poster rendered on threads of its own beside the windows: the render's event pump and
// every control go on as before while it runs. A progress dialog shows its rows and
// cancels it; when it ends, its outcome goes to the control panel's message line.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <cstdint>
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
    // How the poster ended, once it has.
    PosterOutcome::Status outcome() const { return outcome_.status; }
    QProgressDialog* progress() const { return progress_.get(); }

signals:
    // The poster has ended; `message` says how.
    void ended(const QString& message);

private:
    void poll();
    // The bar and the line under it: the work of every pass done, and the time left.
    void showProgress();

    std::unique_ptr<QProgressDialog> progress_;
    QTimer poll_;
    std::atomic<bool> stop_{false};
    // The rows of every pass done, as the poster's thread reports them.
    std::atomic<int64_t> rowsDone_{0};
    int passes_ = 1;
    int height_ = 0;
    QString heading_;
    QElapsedTimer elapsed_;
    std::atomic<bool> done_{false};
    bool finished_ = false;
    PosterOutcome outcome_;
    std::thread thread_;
};

}  // namespace quorvane
