#pragma once
// A zoom movie made beside the windows as a background job, as a poster is: its progress
// dialog shows the keyframes done and the frames encoded.

#include <QString>
#include <mutex>

#include "app/background_job.h"
#include "export/movie/movie_writer.h"

namespace quorvane {

class MovieJob final : public BackgroundJob {
    Q_OBJECT

public:
    MovieJob(const movie::MovieRequest& request, const PipelineOptions& options, QObject* parent = nullptr);
    // Stops the movie after its row or frame and waits for it: no movie file is left.
    ~MovieJob() override;

private:
    void showProgress() override;

    QString heading_;
    std::mutex latestLock_;
    movie::MovieProgress latest_;
};

}  // namespace quorvane
