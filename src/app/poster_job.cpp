// The poster's thread, its progress dialog and its end.
#include "app/poster_job.h"

#include <QProgressDialog>
#include <algorithm>
#include <climits>

#include "app/dialog_parts.h"
#include "engine/pass_progress.h"

namespace quorvane {
namespace {

constexpr int kPollMilliseconds = 100;

}  // namespace

PosterJob::PosterJob(const PosterRequest& request, const PipelineOptions& options, QObject* parent)
    : QObject(parent),
      passes_(posterPasses(request)),
      height_(request.height),
      heading_(QStringLiteral("Rendering %1 x %2 poster\n%3")
                   .arg(request.width)
                   .arg(request.height)
                   .arg(QString::fromStdString(request.path))) {
    // The bar counts the rows of every pass, so that it moves from the start of a deep
    // poster's first pass on.
    const int total = static_cast<int>(std::min<int64_t>(INT_MAX, int64_t{passes_} * height_));
    progress_ = jobProgress(QStringLiteral("Poster"), heading_, total);
    elapsed_.start();
    connect(progress_.get(), &QProgressDialog::canceled, this, [this] { cancel(); });
    connect(&poll_, &QTimer::timeout, this, &PosterJob::poll);
    poll_.start(kPollMilliseconds);
    thread_ = std::thread([this, request, options] {
        outcome_ = writePoster(
            request, options, &stop_,
            [this](int rows) { rowsDone_ = int64_t{passes_ - 1} * height_ + rows; },
            [this](int rows) { rowsDone_ = rows; });
        done_ = true;
    });
}

PosterJob::~PosterJob() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void PosterJob::showProgress() {
    const int64_t done = rowsDone_;
    const int pass = done < int64_t{passes_ - 1} * height_ ? static_cast<int>(done / std::max(1, height_)) + 1 : passes_;
    const PassProgress now{passes_, height_, pass, static_cast<int>(done - int64_t{pass - 1} * height_)};
    progress_->setValue(static_cast<int>(std::min<int64_t>(progress_->maximum(), now.done())));
    progress_->setLabelText(heading_ + QLatin1Char('\n') +
                            QString::fromStdString(progressText(now, elapsed_.elapsed() / 1000.0)));
}

void PosterJob::poll() {
    showProgress();
    if (!done_) return;
    thread_.join();
    poll_.stop();
    finished_ = true;
    progress_->hide();
    emit ended(QString::fromStdString(outcome_.message));
}

}  // namespace quorvane
