// The movie dialog's request, checked, and the movie's job.
#include "app/movie_controller.h"

#include <filesystem>
#include <system_error>

namespace quorvane {

MovieController::MovieController(const Program& program, ControlPanelWindow& panel,
                                 const PipelineOptions& options)
    : JobController(panel), program_(program), options_(options) {}

std::unique_ptr<JobDialog> MovieController::makeDialog() { return std::make_unique<MovieDialog>(program_); }

// The request is checked before the dialog closes, so that a refused size or name can be
// mended in place; what only the file system or the encoder can refuse (no encoder, a
// folder it cannot write) is reported when the movie ends. A movie file already at the
// path is replaced only when the user says so.
void MovieController::startRequested() {
    auto& dialog = static_cast<MovieDialog&>(*anyDialog());
    const movie::MovieRequest request = dialog.request();
    if (std::optional<Refusal> refusal = movie::movieRequestRefusal(request)) {
        dialog.showRefusal(QString::fromStdString(refusal->reason));
        return;
    }
    std::error_code error;
    startOrAsk(request.path, std::filesystem::is_regular_file(request.path, error), QStringLiteral("movie"),
               [this, request] { return std::make_unique<MovieJob>(request, options_); });
}

}  // namespace quorvane
