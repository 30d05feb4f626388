// The poster's thread, its progress dialog and its end.
#include "app/poster_job.h"

#include <QProgressDialog>

namespace quorvane {
namespace {

constexpr int kPollMilliseconds = 100;

}  // namespace

PosterJob::PosterJob(const PosterRequest& request, const PipelineOptions& options, QObject* parent)
    : QObject(parent),
      progress_(std::make_unique<QProgressDialog>(
          QStringLiteral("Rendering %1 x %2 poster\n%3")
              .arg(request.width)
              .arg(request.height)
              .arg(QString::fromStdString(request.path)),
          QStringLiteral("Cancel"), 0, request.height)) {
    progress_->setWindowTitle(QStringLiteral("Poster"));
    progress_->setWindowModality(Qt::NonModal);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->setMinimumDuration(0);
    progress_->setValue(0);
    progress_->show();
    connect(progress_.get(), &QProgressDialog::canceled, this, [this] { cancel(); });
    connect(&poll_, &QTimer::timeout, this, &PosterJob::poll);
    poll_.start(kPollMilliseconds);
    thread_ = std::thread([this, request, options] {
        outcome_ = writePoster(request, options, &stop_, [this](int rows) { rows_ = rows; });
        done_ = true;
    });
}

PosterJob::~PosterJob() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void PosterJob::poll() {
    progress_->setValue(rows_);
    if (!done_) return;
    thread_.join();
    poll_.stop();
    finished_ = true;
    progress_->hide();
    emit ended(QString::fromStdString(outcome_.message));
}

}  // namespace quorvane
