#pragma once
// A zoom movie made on threads of its own beside the windows, as a poster is: a progress
// dialog shows the keyframes done and the frames encoded and cancels it; when it ends, its
// outcome goes to the control panel's message line.

#include <QObject>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "export/movie/movie_writer.h"

class QProgressDialog;

namespace quorvane {

class MovieJob final : public QObject {
    Q_OBJECT

public:
    MovieJob(const movie::MovieRequest& request, const PipelineOptions& options, QObject* parent = nullptr);
    // Stops the movie after its row or frame and waits for it: no movie file is left.
    ~MovieJob() override;

    void cancel() { stop_ = true; }
    bool running() const { return !finished_; }
    QProgressDialog* progress() const { return progress_.get(); }
    // How the movie ended, once it has.
    movie::MovieOutcome::Status outcome() const { return outcome_.status; }

signals:
    // The movie has ended; `message` says how.
    void ended(const QString& message);

private:
    void poll();

    QString heading_;  // before the dialog, which shows it
    std::unique_ptr<QProgressDialog> progress_;
    QTimer poll_;
    std::atomic<bool> stop_{false};
    std::mutex latestLock_;
    movie::MovieProgress latest_;
    std::atomic<bool> done_{false};
    bool finished_ = false;
    movie::MovieOutcome outcome_;
    std::thread thread_;
};

}  // namespace quorvane
