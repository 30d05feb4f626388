#pragma once
// Making a zoom movie: its keyframes rendered (or found in the keyframe folder), its frames
// composed from them and encoded, the movie written under a temporary name in its folder
// and renamed to its own once complete. Shared by both programs.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/amplification.h"
#include "engine/movie/movie_plan.h"
#include "engine/refusal.h"
#include "engine/row_pipeline.h"

namespace quorvane::movie {

enum class MoviePrecision {
    Auto,    // double while it draws a keyframe faithfully, deep from then on
    Double,
    Deep,
};

struct MovieRequest {
    std::string path;  // .mp4, .webm, .mkv, or a folder for PNG frames
    // The target: its centre as numbers and with all the digits given, its amplification.
    double xcenter = 0, ycenter = 0;
    Amplification amplification = 1;  // beyond the doubles' range for a deep target
    std::string xcenterText, ycenterText;
    MovieSettings settings;
    MoviePrecision precision = MoviePrecision::Auto;
    // Only keyframes part, part + parts, ... (counted from 1) are rendered into the keyframe
    // folder, and no movie is made: the share of one machine of several (1/1: them all).
    bool keyframesOnly = false;
    int part = 1, parts = 1;
};

// The keyframe folder of a movie: its name with ".keyframes" added.
std::string keyframeFolderOf(const std::string& moviePath);

// Why the request cannot be made, found without touching the disk or running anything
// (the name, the settings, the size, the target's depth), a whole sentence that names the
// movie, or nothing when it can be made.
std::optional<Refusal> movieRequestRefusal(const MovieRequest& request);

struct MovieProgress {
    int keyframesDone = 0, keyframeCount = 0;
    int rowsDone = 0, rowCount = 0;  // of the keyframe being rendered
    int64_t framesDone = 0, frameCount = 0;
};

struct MovieOutcome {
    enum class Status {
        Written,  // the movie is complete under its name (or the part's keyframes are kept)
        Refused,  // the request cannot be made: nothing was touched
        Failed,   // no encoder, a folder or file that cannot be written, an encoder error
        Stopped,  // the stop flag was set: the keyframes done are kept, no movie is left
    } status = Status::Written;
    std::string message;  // what happened, naming the path
    int keyframesRendered = 0, keyframesFound = 0;
    int firstDeepKeyframe = -1;  // the first keyframe rendered in deep precision, or -1
};

// Makes the movie. `progress` (may be empty) is told how far it is after every keyframe
// row and every frame; `stop` (may be null) stops it after the row or frame in progress.
MovieOutcome writeMovie(const MovieRequest& request, const PipelineOptions& options,
                        const std::atomic<bool>* stop,
                        const std::function<void(const MovieProgress&)>& progress);

}  // namespace quorvane::movie
