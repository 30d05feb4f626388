// The movie's thread, its progress dialog and its end.
#include "app/movie_job.h"

#include <QProgressDialog>

#include "app/dialog_parts.h"

namespace quorvane {
namespace {

constexpr int kPollMilliseconds = 100;
// The bar's steps: the keyframes fill its first half, the frames the second.
constexpr int kSteps = 1000;

int stepOf(const movie::MovieProgress& p) {
    if (p.keyframeCount == 0) return 0;
    if (p.keyframesDone < p.keyframeCount) {
        const double rows = p.rowCount > 0 ? static_cast<double>(p.rowsDone) / p.rowCount : 0;
        return static_cast<int>(kSteps / 2 * (p.keyframesDone + rows) / p.keyframeCount);
    }
    if (p.frameCount == 0) return kSteps;
    return kSteps / 2 + static_cast<int>(kSteps / 2 * static_cast<double>(p.framesDone) / p.frameCount);
}

}  // namespace

MovieJob::MovieJob(const movie::MovieRequest& request, const PipelineOptions& options, QObject* parent)
    : QObject(parent),
      heading_(QStringLiteral("Rendering %1 x %2 zoom movie\n%3")
                   .arg(request.settings.width)
                   .arg(request.settings.height)
                   .arg(QString::fromStdString(request.path))),
      progress_(jobProgress(QStringLiteral("Zoom movie"), heading_, kSteps)) {
    connect(progress_.get(), &QProgressDialog::canceled, this, [this] { cancel(); });
    connect(&poll_, &QTimer::timeout, this, &MovieJob::poll);
    poll_.start(kPollMilliseconds);
    thread_ = std::thread([this, request, options] {
        outcome_ = movie::writeMovie(request, options, &stop_, [this](const movie::MovieProgress& p) {
            const std::lock_guard<std::mutex> hold(latestLock_);
            latest_ = p;
        });
        done_ = true;
    });
}

MovieJob::~MovieJob() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void MovieJob::poll() {
    movie::MovieProgress p;
    {
        const std::lock_guard<std::mutex> hold(latestLock_);
        p = latest_;
    }
    progress_->setValue(stepOf(p));
    progress_->setLabelText(heading_ + QStringLiteral("\nkeyframes %1 of %2, frames %3 of %4")
                                           .arg(p.keyframesDone)
                                           .arg(p.keyframeCount)
                                           .arg(p.framesDone)
                                           .arg(p.frameCount));
    if (!done_) return;
    thread_.join();
    poll_.stop();
    finished_ = true;
    progress_->hide();
    emit ended(QString::fromStdString(outcome_.message));
}

}  // namespace quorvane
