// The movie's three stages, keyframes, frames and encoding, and the files they leave.
#include "export/movie/movie_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <thread>

#include "engine/deep/deep_scan.h"
#include "engine/movie/frame_compositor.h"
#include "engine/poster.h"
#include "engine/render.h"
#include "export/movie/ffmpeg_pipe.h"
#include "export/movie/keyframe_cache.h"
#include "export/replacing_file.h"

namespace quorvane::movie {
namespace {

namespace fs = std::filesystem;
using Status = MovieOutcome::Status;

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

// The name without the "/" a folder's name may end in.
std::string withoutSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The frames a batch composes side by side: one per thread, and a bound on their memory.
constexpr int kMaxFramesAtOnce = 16;

// The rows of a keyframe, kept as the poster loop hands them over.
class CountsSink final : public PosterSink {
public:
    explicit CountsSink(KeyframeCounts& keyframe) : keyframe_(keyframe) {}
    bool bottomUp() const override { return false; }
    std::string writeRow(const int16_t* counts, int width) override {
        std::copy(counts, counts + width, keyframe_.counts.begin() + static_cast<size_t>(row_++) * width);
        return {};
    }

private:
    KeyframeCounts& keyframe_;
    int row_ = 0;
};

// Whether double precision draws the poster of this view faithfully: its neighbouring
// pixels at least kFaithfulUlps units in the last place apart, as the Double warning tests.
bool doubleDrawsFaithfully(const PosterView& view, int width, int height) {
    PosterGeometry g;
    if (planPoster(view, width, height, g)) return false;
    return neighbourUlps(g.xstr1, g.xstr1 + (width - 1.0) * g.dx, g.ystr1,
                         g.ystr1 + (height - 1.0) * g.dy, g.dx, g.dy) >= kFaithfulUlps;
}

// The output under a temporary name in the movie's folder until it is complete. A file is
// a ReplacingFile, which the encoder writes through its temporary name; a folder of PNG
// frames is a hidden folder beside the movie's name, removed unless it takes that name.
class PartialOutput {
public:
    PartialOutput(std::string finalPath, bool folder) : final_(withoutSlash(std::move(finalPath))), folder_(folder) {
        const size_t slash = final_.rfind('/');
        const std::string dir = slash == std::string::npos ? "" : final_.substr(0, slash + 1);
        const std::string base = slash == std::string::npos ? final_ : final_.substr(slash + 1);
        folderPath_ = dir + "." + base + ".partial-" + std::to_string(::getpid());
    }
    ~PartialOutput() {
        if (!folderMade_) return;
        std::error_code ignored;
        fs::remove_all(folderPath_, ignored);
    }
    // Where the encoder writes.
    const std::string& path() const {
        if (folder_) return folderPath_;
        return file_.isReplacing() ? file_.temporaryPath() : final_;
    }

    // Makes the temporary file or folder: the proof that the movie's folder takes files.
    std::string make() {
        if (!folder_) return file_.open(final_);
        if (::mkdir(folderPath_.c_str(), 0777) != 0) return std::strerror(errno);
        folderMade_ = true;
        return {};
    }

    // Gives the output the movie's name: a file replaces a file of that name; a folder
    // takes the place of an empty folder.
    std::string commit() {
        if (!folder_) return file_.commit();
        ::rmdir(final_.c_str());
        if (std::rename(folderPath_.c_str(), final_.c_str()) != 0) return std::strerror(errno);
        folderMade_ = false;
        return {};
    }

private:
    std::string final_, folderPath_;
    bool folder_;
    bool folderMade_ = false;
    ReplacingFile file_;
};

// Why the movie's own name cannot take the output, found before any work: a clause the
// caller leads and ends, or nothing.
std::optional<Refusal> targetRefusal(const std::string& path, MovieFormat format) {
    const std::string name = withoutSlash(path);
    struct stat status {};
    if (::stat(name.c_str(), &status) != 0) return std::nullopt;
    const bool folder = S_ISDIR(status.st_mode);
    if (format != MovieFormat::PngFrames) {
        if (folder) return Refusal{"a folder of that name is there"};
        return std::nullopt;
    }
    if (!folder) return Refusal{"it is there and is not a folder (PNG frames go into a folder)"};
    std::error_code error;
    if (!fs::is_empty(name, error))
        return Refusal{"the folder is there and not empty (the frames of an earlier movie are "
                       "not replaced: remove them or choose another name)"};
    return std::nullopt;
}

// Why a stage of the movie ended before its work was done: the stop flag, which is no
// failure, or a failure and its reason, a clause the movie's lead goes before.
struct Halt {
    Status status;       // Stopped or Failed
    std::string reason;  // why it failed
};

const Halt kStopped{Status::Stopped, {}};

// The failure a step's reason names, or nothing when the step gave the empty text.
std::optional<Halt> failure(std::string reason) {
    if (reason.empty()) return std::nullopt;
    return Halt{Status::Failed, std::move(reason)};
}

// The keyframes of the plan, as the movie has them: each one's key and lowest count.
struct KeyframeSet {
    std::vector<KeyframeKey> keys;
    std::vector<int> lowest;
};

class MovieMaker {
public:
    MovieMaker(const MovieRequest& request, const PipelineOptions& options, const std::atomic<bool>* stop,
               const std::function<void(const MovieProgress&)>& progress)
        : request_(request), options_(options), stop_(stop), report_(progress),
          plan_(planMovie(request.settings, request.amplification)),
          cache_(keyframeFolderOf(request.path)) {
        const int count = static_cast<int>(plan_.keyframeDepths.size());
        // A part's share: keyframes part - 1, part - 1 + parts, ... counted from 0.
        progress_.keyframeCount = request.keyframesOnly ? (count - request.part + request.parts) / request.parts : count;
        progress_.frameCount = request.keyframesOnly ? 0 : plan_.frameCount;
    }

    MovieOutcome run();

private:
    bool stopped() const { return stop_ != nullptr && stop_->load(std::memory_order_relaxed); }
    void report() {
        if (report_) report_(progress_);
    }
    KeyframeKey keyOf(int keyframe, bool deep) const;
    bool wantsDeep(int keyframe) const;
    // Renders the keyframe; false when it was stopped.
    bool render(const KeyframeKey& key, KeyframeCounts& keyframe);
    // Every keyframe of the movie (or of its part) found or rendered; nothing, or why not
    // (the stop flag, a keyframe that could not be kept).
    std::optional<Halt> keyframes(KeyframeSet& set);
    // Every frame composed and encoded into the target; nothing, or why not.
    std::optional<Halt> frames(const KeyframeSet& set, const std::string& target);
    MovieOutcome outcome(Status status, const std::string& message) const;
    std::string summary() const;

    const MovieRequest& request_;
    PipelineOptions options_;
    const std::atomic<bool>* stop_;
    std::function<void(const MovieProgress&)> report_;
    MoviePlan plan_;
    KeyframeCache cache_;
    MovieProgress progress_;
    int rendered_ = 0, found_ = 0, firstDeep_ = -1;
};

KeyframeKey MovieMaker::keyOf(int keyframe, bool deep) const {
    KeyframeKey key;
    key.xcenter = request_.xcenterText;
    key.ycenter = request_.ycenterText;
    key.amplification = keyframeAmplification(plan_, keyframe);
    key.deep = deep;
    return key;
}

bool MovieMaker::wantsDeep(int keyframe) const {
    switch (request_.precision) {
        case MoviePrecision::Double: return false;
        case MoviePrecision::Deep: return true;
        case MoviePrecision::Auto: break;
    }
    const MovieSettings& s = request_.settings;
    const PosterView view = posterViewOfCentre(request_.xcenter, request_.ycenter,
                                               keyframeAmplification(plan_, keyframe));
    return !doubleDrawsFaithfully(view, kOversize * s.width, kOversize * s.height);
}

bool MovieMaker::render(const KeyframeKey& key, KeyframeCounts& keyframe) {
    const int width = kOversize * request_.settings.width, height = kOversize * request_.settings.height;
    keyframe.width = width;
    keyframe.height = height;
    keyframe.counts.assign(static_cast<size_t>(width) * height, 0);
    const PosterView view = posterViewOfCentre(request_.xcenter, request_.ycenter, key.amplification);
    PosterGeometry geometry;
    std::unique_ptr<deep::DeepScan> scan;
    if (key.deep) {
        deep::DeepGrid grid;
        planDeepPoster(view, request_.xcenterText, request_.ycenterText, width, height, grid);
        scan = std::make_unique<deep::DeepScan>(std::move(grid));
        geometry.width = width;
        geometry.height = height;
    } else {
        planPoster(view, width, height, geometry);
    }
    CountsSink sink(keyframe);
    progress_.rowCount = height;
    const PosterResult result = renderPoster(geometry, sink, options_, stop_, [&](int rows) {
        progress_.rowsDone = rows;
        report();
    }, scan.get());
    progress_.rowsDone = 0;
    if (result.end != PosterResult::End::Complete) return false;
    measureCounts(keyframe);
    return true;
}

std::optional<Halt> MovieMaker::keyframes(KeyframeSet& set) {
    const int count = static_cast<int>(plan_.keyframeDepths.size());
    bool deep = false;
    for (int k = 0; k < count; ++k) {
        // Once double fails it fails deeper too: every later keyframe is deep.
        deep = deep || wantsDeep(k);
        if (deep && firstDeep_ < 0) firstDeep_ = k;
        set.keys.push_back(keyOf(k, deep));
        set.lowest.push_back(1);
        if (request_.keyframesOnly && k % request_.parts != request_.part - 1) continue;
        if (stopped()) return kStopped;
        std::optional<KeyframeCounts> keyframe =
            cache_.find(set.keys[k], request_.settings.width, request_.settings.height);
        if (keyframe) {
            ++found_;
        } else {
            keyframe.emplace();
            if (!render(set.keys[k], *keyframe)) return kStopped;
            if (std::optional<Halt> halt = failure(cache_.save(set.keys[k], *keyframe))) return halt;
            ++rendered_;
        }
        set.lowest[k] = keyframe->lowest;
        ++progress_.keyframesDone;
        report();
    }
    return std::nullopt;
}

std::optional<Halt> MovieMaker::frames(const KeyframeSet& set, const std::string& target) {
    const MovieSettings& s = request_.settings;
    const ColourOffset offset(plan_.keyframeDepths, set.lowest);
    FfmpegPipe encoder;
    const std::optional<MovieFormat> format = movieFormatOf(request_.path);
    if (std::optional<Halt> halt = failure(encoder.start(*format, s.width, s.height, s.fps, target)))
        return halt;
    const size_t frameBytes = 3 * static_cast<size_t>(s.width) * s.height;
    // The workers and the thread that feeds the encoder, which only copies frames into the
    // pipe, all compose frames; with no workers the frames are composed one by one.
    const int atOnce = options_.threads == 0 ? 1 : std::min(options_.threads + 1, kMaxFramesAtOnce);
    std::vector<std::vector<uint8_t>> buffers[2];
    for (auto& slot : buffers) slot.assign(atOnce, std::vector<uint8_t>(frameBytes));
    std::map<int, std::shared_ptr<const KeyframeCounts>> loaded;
    // The keyframes of frames [from, to), loaded and those no later frame needs let go.
    auto keyframesFor = [&](int64_t from, int64_t to) -> std::string {
        const int first = firstKeyframeOf(plan_, from), last = lastKeyframeOf(plan_, to - 1);
        loaded.erase(loaded.begin(), loaded.lower_bound(first));
        for (int k = first; k <= last; ++k) {
            if (loaded.count(k)) continue;
            std::optional<KeyframeCounts> keyframe = cache_.find(set.keys[k], s.width, s.height);
            if (!keyframe) return "the keyframe " + quoted(cache_.pathOf(set.keys[k], kOversize * s.width, kOversize * s.height)) + " went missing";
            loaded[k] = std::make_shared<const KeyframeCounts>(std::move(*keyframe));
        }
        return {};
    };
    auto compose = [&](int64_t frame, uint8_t* rgb) {
        const FrameRecipe recipe = frameRecipe(plan_, frame);
        const KeyframeCounts* inner = recipe.inner >= 0 ? loaded.at(recipe.inner).get() : nullptr;
        composeFrame(recipe, *loaded.at(recipe.outer), plan_.keyframeDepths[recipe.outer], inner,
                     recipe.inner >= 0 ? plan_.keyframeDepths[recipe.inner] : 0, offset.at(recipe.depth),
                     s.width, s.height, rgb);
    };
    // Composes frames [from, from + count) into a slot, one thread each.
    auto launch = [&](int slot, int64_t from, int count) {
        std::vector<std::thread> threads;
        for (int k = 0; k < count; ++k) {
            if (options_.threads == 0) {
                compose(from + k, buffers[slot][k].data());
                continue;
            }
            threads.emplace_back(compose, from + k, buffers[slot][k].data());
        }
        return threads;
    };
    auto batchOf = [&](int64_t from) { return static_cast<int>(std::min<int64_t>(atOnce, plan_.frameCount - from)); };
    if (std::optional<Halt> halt = failure(keyframesFor(0, batchOf(0)))) return halt;
    for (std::thread& t : launch(0, 0, batchOf(0))) t.join();
    int slot = 0;
    for (int64_t from = 0; from < plan_.frameCount;) {
        const int count = batchOf(from);
        const int64_t next = from + count;
        std::vector<std::thread> ahead;
        // The next batch is composed while this one goes to the encoder. The map of
        // keyframes changes only here, between batches.
        std::optional<Halt> halt;
        if (next < plan_.frameCount) halt = failure(keyframesFor(from, next + batchOf(next)));
        if (!halt && next < plan_.frameCount) ahead = launch(1 - slot, next, batchOf(next));
        for (int k = 0; k < count && !halt; ++k) {
            if (stopped()) {
                halt = kStopped;
                break;
            }
            if (std::string reason = encoder.write(buffers[slot][k].data(), frameBytes); !reason.empty())
                halt = failure("the movie could not be encoded: " + reason);
            ++progress_.framesDone;
            report();
        }
        for (std::thread& t : ahead) t.join();
        if (halt) return halt;
        from = next;
        slot = 1 - slot;
    }
    if (std::string reason = encoder.finish(); !reason.empty())
        return failure("the movie could not be encoded: " + reason);
    return std::nullopt;
}

std::string MovieMaker::summary() const {
    return std::to_string(rendered_) + " keyframes rendered, " + std::to_string(found_) +
           " found in " + quoted(cache_.folder()) +
           (firstDeep_ >= 0 ? ", deep precision from keyframe " + std::to_string(firstDeep_) : "") + ".";
}

MovieOutcome MovieMaker::outcome(Status status, const std::string& message) const {
    MovieOutcome outcome;
    outcome.status = status;
    outcome.message = message;
    outcome.keyframesRendered = rendered_;
    outcome.keyframesFound = found_;
    outcome.firstDeepKeyframe = firstDeep_;
    return outcome;
}

MovieOutcome MovieMaker::run() {
    const std::string& path = request_.path;
    const std::string notMade = "Movie " + quoted(path) + " not made: ";
    const MovieFormat format = *movieFormatOf(path);
    const bool encoding = !request_.keyframesOnly;
    if (encoding) {
        if (std::optional<Refusal> refusal = encoderRefusal(format))
            return outcome(Status::Failed, notMade + refusal->reason + ".");
        if (std::optional<Refusal> refusal = targetRefusal(path, format))
            return outcome(Status::Failed, notMade + refusal->reason + ".");
    }
    if (std::string reason = cache_.prepare(); !reason.empty())
        return outcome(Status::Failed, notMade + reason + ".");
    PartialOutput output(path, format == MovieFormat::PngFrames);
    if (encoding)
        if (std::string reason = output.make(); !reason.empty())
            return outcome(Status::Failed, notMade + "its temporary file or folder could not be made: " + reason + ".");
    KeyframeSet set;
    std::optional<Halt> halt = keyframes(set);
    if (!halt && !encoding)
        return outcome(Status::Written, "Keyframes of part " + std::to_string(request_.part) + "/" +
                                            std::to_string(request_.parts) + " of movie " + quoted(path) +
                                            " kept: " + summary());
    if (!halt) halt = frames(set, output.path());
    if (!halt) {
        if (std::string failure = output.commit(); !failure.empty())
            return outcome(Status::Failed, notMade + "the finished movie could not be renamed to its name: " + failure + ". " + summary());
        return outcome(Status::Written, "Movie " + quoted(path) + " written: " +
                                            std::to_string(plan_.frameCount) + " frames of " +
                                            std::to_string(request_.settings.width) + " x " +
                                            std::to_string(request_.settings.height) + " at " +
                                            std::to_string(request_.settings.fps) + " fps; " + summary());
    }
    if (halt->status == Status::Stopped)
        return outcome(Status::Stopped, "Movie " + quoted(path) + " stopped: no movie was written; " + summary());
    return outcome(Status::Failed, notMade + halt->reason + ". " + summary());
}

}  // namespace

std::string keyframeFolderOf(const std::string& moviePath) { return withoutSlash(moviePath) + ".keyframes"; }

std::optional<Refusal> movieRequestRefusal(const MovieRequest& request) {
    // Every refusal names the movie: "Movie "NAME" not made: " and a reason.
    const auto notMade = [&request](const std::string& reason) {
        return Refusal{"Movie " + quoted(request.path) + " not made: " + reason};
    };
    const std::optional<MovieFormat> format = movieFormatOf(request.path);
    if (!format)
        return notMade("its name must end in .mp4, .webm or .mkv, or name a folder for PNG "
                       "frames (the format is chosen by the extension).");
    const MovieSettings& s = request.settings;
    if (posterSizeRefusal(int64_t{kOversize} * s.width, int64_t{kOversize} * s.height) ||
        s.width < 1 || s.height < 1)
        return notMade("the frame size " + std::to_string(s.width) + " x " + std::to_string(s.height) +
                       " is out of range (each side 1 to " + std::to_string(kMaxPosterSide / kOversize) + ").");
    if (*format != MovieFormat::PngFrames && (s.width % 2 != 0 || s.height % 2 != 0))
        return notMade("video in yuv420p needs a frame size with even sides, not " +
                       std::to_string(s.width) + " x " + std::to_string(s.height) + ".");
    if (std::optional<Refusal> refusal = movieRefusal(s, request.amplification))
        return notMade(refusal->reason + ".");
    if (request.amplification.wide() && request.precision == MoviePrecision::Double)
        return notMade("its amplification " + request.amplification.wideText() +
                       " is beyond the double range: only deep precision draws it.");
    if (request.parts < 1 || request.part < 1 || request.part > request.parts)
        return notMade("the part must be K/N with 1 <= K <= N.");
    // The deepest keyframe decides whether the zoom can be drawn at all.
    const PosterView view = posterViewOfCentre(request.xcenter, request.ycenter, request.amplification);
    const int width = kOversize * s.width, height = kOversize * s.height;
    std::optional<Refusal> refusal;
    if (request.precision == MoviePrecision::Double) {
        PosterGeometry geometry;
        refusal = planPoster(view, width, height, geometry);
    } else {
        deep::DeepGrid grid;
        refusal = planDeepPoster(view, request.xcenterText, request.ycenterText, width, height, grid);
    }
    if (refusal) return notMade(refusal->reason);
    return std::nullopt;
}

MovieOutcome writeMovie(const MovieRequest& request, const PipelineOptions& options,
                        const std::atomic<bool>* stop,
                        const std::function<void(const MovieProgress&)>& progress) {
    if (std::optional<Refusal> refusal = movieRequestRefusal(request))
        return {Status::Refused, refusal->reason};
    try {
        MovieMaker maker(request, options, stop, progress);
        return maker.run();
    } catch (const std::bad_alloc&) {
        return {Status::Failed, "Movie " + quoted(request.path) +
                                    " not made: the memory for its keyframes and frames could not be had."};
    }
}

}  // namespace quorvane::movie
