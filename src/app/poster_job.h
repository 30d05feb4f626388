#pragma once
// A poster rendered beside the windows as a background job: its progress dialog shows the
// rows of every pass done and the time left.

#include <QElapsedTimer>
#include <QString>
#include <atomic>
#include <cstdint>

#include "app/background_job.h"
#include "export/poster_file.h"

namespace quorvane {

class PosterJob final : public BackgroundJob {
    Q_OBJECT

public:
    PosterJob(const PosterRequest& request, const PipelineOptions& options, QObject* parent = nullptr);
    // Stops the poster after its row and waits for it: its incomplete file is removed.
    ~PosterJob() override;

private:
    // The bar and the line under it: the work of every pass done, and the time left.
    void showProgress() override;

    // The rows of every pass done, as the poster's thread reports them.
    std::atomic<int64_t> rowsDone_{0};
    int passes_ = 1;
    int height_ = 0;
    QString heading_;
    QElapsedTimer elapsed_;
};

}  // namespace quorvane
