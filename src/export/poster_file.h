#pragma once
// Writing a poster to a file: the format from the file name's extension, the checks made
// before the first pixel is counted (the size, what the format holds, the file opening,
// the free space), the streamed rows, and the file that replaces an earlier one of its
// name only once it is whole: a failed write or a stop removes only the new file. Shared
// by both programs.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/deep/deep_scan.h"
#include "engine/poster.h"
#include "engine/refusal.h"
#include "export/poster_formats.h"
#include "export/replacing_file.h"

namespace quorvane {

struct PosterRequest {
    std::string path;
    PosterView view;
    int width = 0, height = 0;
    // In deep precision: the view centred on these decimal texts, read with all their
    // digits, at view.amplification; BMP and PNG colours by the counts above the poster's
    // lowest count, which a first pass over the rows finds.
    bool deep = false;
    std::string xcenterText, ycenterText;
};

// The format named by the path's extension, case-insensitive: .bmp, .png or .npy.
std::optional<PosterFormat> posterFormatOf(const std::string& path);
// ".bmp", ".png", ".npy".
const char* posterExtension(PosterFormat format);

// Why the request cannot be made before anything touches the disk (size, format, what the
// format holds, the view's steps), a whole sentence, or nothing when it can.
std::optional<Refusal> posterRequestRefusal(const PosterRequest& request);

struct PosterOutcome {
    enum class Status {
        Written,  // the whole poster is in the file
        Refused,  // the request itself cannot be made: nothing was touched
        Failed,   // the file could not be opened, would not fit, or a write failed
        Stopped,  // the stop flag was set: the incomplete file was removed
    } status = Status::Written;
    std::string message;  // what happened, naming the path
};

// What a poster's file says besides its pixels: its size and view.
PosterLabel posterLabelOf(const PosterRequest& request);

// How the request's pixels are counted: its geometry, and in deep precision the deep
// render's rows. For a request posterRequestRefusal does not refuse.
struct PosterCounting {
    PosterGeometry geometry;
    std::unique_ptr<deep::DeepScan> deep;
};
PosterCounting posterCountingOf(const PosterRequest& request);

// Removes the temporary file of a poster that did not finish; says what became of it, as
// the end of a message.
std::string removeIncompletePoster(ReplacingFile& file);

// The passes a poster makes over its rows: a deep BMP or PNG poster counts them all once to
// find its lowest count before it counts and writes them; any other only writes them.
int posterPasses(const PosterRequest& request);

// Renders the poster into its file. `rowDone` is told the rows written so far (after
// each row), `firstPassDone` (may be empty) the rows counted so far by a first pass (see
// posterPasses); `stop` (may be null) stops it after the row in progress.
PosterOutcome writePoster(const PosterRequest& request, const PipelineOptions& options,
                          const std::atomic<bool>* stop,
                          const std::function<void(int rowsWritten)>& rowDone,
                          const std::function<void(int rowsCounted)>& firstPassDone = {});

}  // namespace quorvane
