// The movie's work and its progress.
#include "app/movie_job.h"

#include <QProgressDialog>

#include "app/dialog_parts.h"

namespace quorvane {
namespace {

// The bar's steps: the keyframes fill its first half, the frames the second.
constexpr int kSteps = 1000;

// With 4 of 10 keyframes done and 50 of 100 rows of the next, the step is 500 * 4.5 / 10 = 225;
// with all keyframes and 30 of 120 frames done it is 500 + 125 = 625. Each count is tested for
// zero before it divides.
int stepOf(const movie::MovieProgress& p) {
    if (p.keyframeCount == 0) return 0;
    if (p.keyframesDone < p.keyframeCount) {
        const double rows = p.rowCount > 0 ? static_cast<double>(p.rowsDone) / p.rowCount : 0;
        return static_cast<int>(kSteps / 2 * (p.keyframesDone + rows) / p.keyframeCount);
    }
    if (p.frameCount == 0) return kSteps;
    return kSteps / 2 + static_cast<int>(kSteps / 2 * static_cast<double>(p.framesDone) / p.frameCount);
}

// The path goes in last, so that a %1 within it is not taken for a placeholder.
QString headingOf(const movie::MovieRequest& request) {
    return QStringLiteral("Rendering %1 x %2 zoom movie\n%3")
        .arg(request.settings.width)
        .arg(request.settings.height)
        .arg(QString::fromStdString(request.path));
}

}  // namespace

MovieJob::MovieJob(const movie::MovieRequest& request, const PipelineOptions& options, QObject* parent)
    : BackgroundJob(jobProgress(QStringLiteral("Zoom movie"), headingOf(request), kSteps), parent),
      heading_(headingOf(request)) {
    // The work captures copies, since the constructor's references may be gone while it runs.
    start([this, request, options](const std::atomic<bool>* stop) {
        const movie::MovieOutcome outcome =
            movie::writeMovie(request, options, stop, [this](const movie::MovieProgress& p) {
                const std::lock_guard<std::mutex> hold(latestLock_);
                latest_ = p;
            });
        // Only the Failed status counts as a failure; another ending just brings its message.
        return Ending{outcome.status == movie::MovieOutcome::Status::Failed, outcome.message};
    });
}

// The wait must happen here: the work uses latestLock_ and latest_, which are destroyed before the
// base class's destructor runs.
MovieJob::~MovieJob() { stopAndWait(); }

void MovieJob::showProgress() {
    movie::MovieProgress p;
    {
        // Held just for the copy, so a report from the work never waits for the widgets.
        const std::lock_guard<std::mutex> hold(latestLock_);
        p = latest_;
    }
    progress()->setValue(stepOf(p));
    progress()->setLabelText(heading_ + QStringLiteral("\nkeyframes %1 of %2, frames %3 of %4")
                                            .arg(p.keyframesDone)
                                            .arg(p.keyframeCount)
                                            .arg(p.framesDone)
                                            .arg(p.frameCount));
}

}  // namespace quorvane
