// Writing a poster to its file: checks, streamed rows, clean-up.
#include "export/poster_file.h"

#include "export/replacing_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <new>

namespace quorvane {

namespace {

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

// `reason` is a clause without a full stop, which is added here.
std::string notWritten(const std::string& path, const std::string& reason) {
    return "Poster " + quoted(path) + " not written: " + reason + ".";
}

std::string lower(std::string text) {
    // The character goes in as unsigned char because tolower is undefined for negative values,
    // which bytes of non-ASCII names can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

// Digits are carried as text only where the numbers may not be enough: the amplification's when it
// is wide, the centre's for a deep poster. The colour offset is not set here; writePosterInto
// fills it in after a first pass.
PosterLabel posterLabelOf(const PosterRequest& request) {
    PosterLabel label;
    label.xcenter = request.view.xcenter;
    label.ycenter = request.view.ycenter;
    label.amplification = request.view.amplification;
    if (request.view.wideAmplification) label.amplificationDigits = request.view.amplificationText;
    label.width = request.width;
    label.height = request.height;
    if (request.deep) {
        label.xcenterDigits = request.xcenterText;
        label.ycenterDigits = request.ycenterText;
    }
    return label;
}

// Expects a request that posterRequestRefusal has accepted: the planners' refusals are dropped
// here. A deep poster gets a scan that takes over the planned grid, and its geometry carries just
// the size; otherwise the geometry holds the whole plan and no scan is made.
PosterCounting posterCountingOf(const PosterRequest& request) {
    PosterCounting counting;
    if (request.deep) {
        deep::DeepGrid grid;
        planDeepPoster(request.view, request.xcenterText, request.ycenterText, request.width,
                       request.height, grid);
        counting.deep = std::make_unique<deep::DeepScan>(std::move(grid));
        counting.geometry.width = request.width;
        counting.geometry.height = request.height;
    } else {
        planPoster(request.view, request.width, request.height, counting.geometry);
    }
    return counting;
}

// Removes the temporary file of a poster that did not finish; says what became of it.
std::string removeIncompletePoster(ReplacingFile& file) {
    // The texts returned start with a space, to follow a finished sentence. Where the file is not
    // replacing, the message gets no addition, whatever discard returns.
    if (!file.isReplacing()) {
        file.discard();
        return "";
    }
    if (std::string reason = file.discard(); !reason.empty())
        return " The incomplete file could not be removed: " + reason + ".";
    return " The incomplete file was removed.";
}


namespace {

// Takes the lowest count of the rows it is given.
class LowestCount final : public PosterSink {
public:
    // Either order would give the same lowest count.
    bool bottomUp() const override { return false; }
    std::string writeRow(const int16_t* counts, int width) override {
        // With no counts, min_element returns the end pointer, which must not be read.
        if (width > 0) lowest = std::min(lowest, *std::min_element(counts, counts + width));
        return {};
    }
    // Starts at the top of the range, so that the first count can only equal or lower it.
    int16_t lowest = INT16_MAX;
};

}  // namespace

// Looks at the last path component alone and ignores case: "out/VIEW.PNG" is a PNG, while
// "shots.png/view" has no format.
std::optional<PosterFormat> posterFormatOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string name = lower(slash == std::string::npos ? path : path.substr(slash + 1));
    for (PosterFormat format : {PosterFormat::Bmp, PosterFormat::Png, PosterFormat::Npy}) {
        const std::string extension = posterExtension(format);
        if (name.size() >= extension.size() &&
            name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
            return format;
    }
    return std::nullopt;
}

const char* posterExtension(PosterFormat format) {
    switch (format) {
        case PosterFormat::Bmp: return ".bmp";
        case PosterFormat::Png: return ".png";
        case PosterFormat::Npy: return ".npy";
    }
    return "";
}

// The checks build on each other: size first, then the format, then the format's own limit at that
// size, then the view. The view is planned in full just to learn whether it is refused, and the
// plan is thrown away; posterCountingOf plans it again.
std::optional<Refusal> posterRequestRefusal(const PosterRequest& request) {
    if (std::optional<Refusal> refusal = posterSizeRefusal(request.width, request.height))
        return refusal;
    const std::optional<PosterFormat> format = posterFormatOf(request.path);
    if (!format)
        return Refusal{notWritten(request.path, "its name must end in .bmp, .png or .npy (the "
                                                "format is chosen by the extension)")};
    // A bitmap of 40000 x 40000, for example, has rows of 120000 bytes, 4800000000 in all, which
    // is past the format's 32-bit size field.
    if (std::optional<Refusal> refusal =
            posterFormatRefusal(*format, request.width, request.height))
        return Refusal{notWritten(request.path, refusal->reason)};
    // The size was checked above: the planner's refusal is about the view, a clause.
    if (request.view.wideAmplification && !request.deep)
        return Refusal{"Poster refused: its amplification " + request.view.amplificationText +
                       " is beyond the double range: only deep precision draws it."};
    std::optional<Refusal> refusal;
    if (request.deep) {
        deep::DeepGrid grid;
        refusal = planDeepPoster(request.view, request.xcenterText, request.ycenterText,
                                 request.width, request.height, grid);
    } else {
        PosterGeometry geometry;
        refusal = planPoster(request.view, request.width, request.height, geometry);
    }
    if (refusal) return Refusal{"Poster refused: " + refusal->reason};
    return std::nullopt;
}

namespace {

// Works on a file owned by writePoster, so that the file is still there to be removed if memory
// runs out midway.
PosterOutcome writePosterInto(ReplacingFile& file, const PosterRequest& request,
                              const PipelineOptions& options, const std::atomic<bool>* stop,
                              const std::function<void(int rowsWritten)>& rowDone,
                              const std::function<void(int rowsCounted)>& firstPassDone) {
    using Status = PosterOutcome::Status;
    // Comes before the file is opened, so a refused request leaves the path alone. It also
    // guarantees that the format read below exists.
    if (std::optional<Refusal> refusal = posterRequestRefusal(request))
        return {Status::Refused, refusal->reason};
    const std::string& path = request.path;
    const PosterFormat format = *posterFormatOf(path);
    PosterLabel label = posterLabelOf(request);
    OutputOf<ReplacingFile> output(file);
    // The file is opened and its room checked before any pixel is counted, so that a poster
    // that cannot be written says so at once, whatever its size.
    if (std::string reason = file.open(path); !reason.empty())
        return {Status::Failed, "Poster " + quoted(path) + " could not be opened: " + reason + "."};
    // This writer is made just to learn the file's size and is then dropped. The one that writes
    // is made later, once the label has its colour offset.
    if (std::string reason =
            file.roomFor(makePosterWriter(format, label, output, options.threads)->fileBytes());
        !reason.empty())
        return {Status::Failed, notWritten(path, reason)};
    PosterCounting counting = posterCountingOf(request);
    const PosterGeometry& geometry = counting.geometry;
    const deep::DeepScan* scan = counting.deep.get();
    // Colours need the lowest count of the whole poster before the first row can be written, so
    // the poster is counted twice, the first time without writing.
    if (posterPasses(request) > 1) {
        LowestCount lowest;
        if (renderPoster(geometry, lowest, options, stop, firstPassDone, scan).end != PosterResult::End::Complete)
            return {Status::Stopped, "Poster " + quoted(path) + " stopped before its first row."};
        // Makes the lowest count land on colour 1: with a lowest of 1200 the offset is 1199, so
        // 1200 takes colour 1 and 1250 colour 51.
        label.colourOffset = static_cast<int16_t>(lowest.lowest - 1);
    }
    // Must follow the first pass: a bitmap's writer, for one, keeps its own copy of the label, so
    // a later change of the offset would not reach it.
    const std::unique_ptr<PosterWriter> writer =
        makePosterWriter(format, label, output, options.threads);
    PosterResult result;
    std::string reason = writer->begin();
    // From here each step runs only if the ones before it gave no reason and the render was
    // complete. The first reason is kept for the message.
    if (reason.empty()) {
        result = renderPoster(geometry, *writer, options, stop, rowDone, scan);
        reason = result.reason;
    }
    if (reason.empty() && result.end == PosterResult::End::Complete) reason = writer->finish();
    // Comes last, so that a poster whose rows or ending failed is never committed.
    if (reason.empty() && result.end == PosterResult::End::Complete) reason = file.commit();
    if (reason.empty() && result.end == PosterResult::End::Complete)
        return {Status::Written, "Poster " + quoted(path) + " written: " +
                                     std::to_string(request.width) + " x " +
                                     std::to_string(request.height) + " pixels."};
    // No reason and yet not written: the render ended early without an error, so this counts as a
    // stop, told with the rows that got out.
    if (reason.empty())
        return {Status::Stopped, "Poster " + quoted(path) + " stopped after " +
                                     std::to_string(result.rowsWritten) + " of " +
                                     std::to_string(request.height) + " rows." +
                                     removeIncompletePoster(file)};
    return {Status::Failed, "Poster " + quoted(path) + " could not be written: " + reason + "." +
                                removeIncompletePoster(file)};
}

}  // namespace

// Two passes only for a deep poster in colours. An .npy file needs no colour offset, and a path
// without a known format counts as one pass. With one pass, firstPassDone is never called.
int posterPasses(const PosterRequest& request) {
    const std::optional<PosterFormat> format = posterFormatOf(request.path);
    return request.deep && format && *format != PosterFormat::Npy ? 2 : 1;
}

PosterOutcome writePoster(const PosterRequest& request, const PipelineOptions& options,
                          const std::atomic<bool>* stop,
                          const std::function<void(int rowsWritten)>& rowDone,
                          const std::function<void(int rowsCounted)>& firstPassDone) {
    // Declared outside the try block, so that it outlives the writer and the buffers undone by the
    // exception and can still be discarded in the handler.
    ReplacingFile file;
    try {
        return writePosterInto(file, request, options, stop, rowDone, firstPassDone);
    } catch (const std::bad_alloc&) {
        // The rows of a wide poster, its workers' ring or the PNG library's buffers.
        return {PosterOutcome::Status::Failed,
                notWritten(request.path, "the memory for its rows could not be had") +
                    removeIncompletePoster(file)};
    }
}

}  // namespace quorvane
