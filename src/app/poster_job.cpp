// The poster's work and its progress.
#include "app/poster_job.h"

#include <QProgressDialog>
#include <algorithm>
#include <climits>

#include "app/dialog_parts.h"
#include "engine/pass_progress.h"

namespace quorvane {
namespace {

// Runs writePoster on a background job and shows how far it is. The callbacks fold the rows of all
// passes into one running count, rowsDone_, which showProgress splits again into a pass and a row
// for the bar and its label.
QString headingOf(const PosterRequest& request) {
    return QStringLiteral("Rendering %1 x %2 poster\n%3")
        .arg(request.width)
        .arg(request.height)
        .arg(QString::fromStdString(request.path));
}

// The bar counts the rows of every pass, so that it moves from the start of a deep
// poster's first pass on.
int barMaximum(const PosterRequest& request) {
    // Multiplied in 64 bits and then capped, since passes times rows can exceed an int.
    return static_cast<int>(std::min<int64_t>(INT_MAX, int64_t{posterPasses(request)} * request.height));
}

}  // namespace

PosterJob::PosterJob(const PosterRequest& request, const PipelineOptions& options, QObject* parent)
    : BackgroundJob(jobProgress(QStringLiteral("Poster"), headingOf(request), barMaximum(request)), parent),
      passes_(posterPasses(request)),
      height_(request.height),
      heading_(headingOf(request)) {
    elapsed_.start();
    // Started last, as the callbacks read passes_ and height_. The request and options are
    // captured by copy, so the work does not depend on the caller's objects.
    start([this, request, options](const std::atomic<bool>* stop) {
        const PosterOutcome outcome = writePoster(
            request, options, stop, [this](int rows) { rowsDone_ = int64_t{passes_ - 1} * height_ + rows; },
            [this](int rows) { rowsDone_ = rows; });
        return Ending{outcome.status == PosterOutcome::Status::Failed, outcome.message};
    });
}

// The callbacks write through this object, so the work must end before its members are destroyed.
PosterJob::~PosterJob() { stopAndWait(); }

void PosterJob::showProgress() {
    const int64_t done = rowsDone_;
    // With 3 passes of 1000 rows, 1000 done gives pass 2, row 0, and 2200 gives pass 3, row 200;
    // 3000 stays in pass 3.
    const int pass = done < int64_t{passes_ - 1} * height_ ? static_cast<int>(done / std::max(1, height_)) + 1 : passes_;
    const PassProgress now{passes_, height_, pass, static_cast<int>(done - int64_t{pass - 1} * height_)};
    progress()->setValue(static_cast<int>(std::min<int64_t>(progress()->maximum(), now.done())));
    progress()->setLabelText(heading_ + QLatin1Char('\n') +
                             QString::fromStdString(progressText(now, elapsed_.elapsed() / 1000.0)));
}

}  // namespace quorvane
