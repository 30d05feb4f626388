// The job's thread, its polling and its end.
#include "app/background_job.h"

#include <QProgressDialog>

namespace quorvane {
namespace {

constexpr int kPollMilliseconds = 100;

}  // namespace

BackgroundJob::BackgroundJob(std::unique_ptr<QProgressDialog> progress, QObject* parent)
    : QObject(parent), progress_(std::move(progress)) {
    connect(progress_.get(), &QProgressDialog::canceled, this, [this] { cancel(); });
    connect(&poll_, &QTimer::timeout, this, &BackgroundJob::poll);
}

BackgroundJob::~BackgroundJob() { stopAndWait(); }

void BackgroundJob::start(Work work) {
    poll_.start(kPollMilliseconds);
    thread_ = std::thread([this, work = std::move(work)] {
        ending_ = work(&stop_);
        // Stored last: poll reads ending_ only once done_ is true, so no lock is needed.
        done_ = true;
    });
}

void BackgroundJob::stopAndWait() {
    stop_ = true;
    // Not joinable when start was never called or poll has already joined; the wait is then
    // skipped.
    if (thread_.joinable()) thread_.join();
}

void BackgroundJob::poll() {
    showProgress();
    if (!done_) return;
    thread_.join();
    poll_.stop();
    // Set before the signal, so that a slot connected to ended already sees running() false and
    // failed() valid.
    finished_ = true;
    progress_->hide();
    emit ended(QString::fromStdString(ending_.message));
}

}  // namespace quorvane
