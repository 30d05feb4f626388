// The poster dialog's request, checked, and the poster's job.
#include "app/poster_controller.h"

#include <filesystem>
#include <system_error>

namespace quorvane {

PosterController::PosterController(const Program& program, ControlPanelWindow& panel,
                                   const PipelineOptions& options)
    : JobController(panel), program_(program), options_(options) {}

std::unique_ptr<JobDialog> PosterController::makeDialog() { return std::make_unique<PosterDialog>(program_); }

// The request is checked before the dialog closes, so that a refused size or name can be
// mended in place. A file already at the path is replaced only when the user says so.
void PosterController::startRequested() {
    auto& dialog = static_cast<PosterDialog&>(*anyDialog());
    const PosterRequest request = dialog.request();
    if (std::optional<Refusal> refusal = posterRequestRefusal(request)) {
        dialog.showRefusal(QString::fromStdString(refusal->reason));
        return;
    }
    std::error_code error;
    startOrAsk(request.path, std::filesystem::exists(request.path, error), QStringLiteral("poster"),
               [this, request] { return std::make_unique<PosterJob>(request, options_); });
}

}  // namespace quorvane
