#pragma once
// Encoding a movie with the ffmpeg program: raw RGB frames written to its standard input,
// the container and codec chosen by the movie's name. The program runs in a process group
// of its own, so that an interrupt at the terminal reaches this program alone, which then
// ends the encoder and removes what it wrote.

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "engine/refusal.h"

namespace quorvane::movie {

enum class MovieFormat {
    Mp4,        // H.264, yuv420p
    Webm,       // VP9, yuv420p
    Mkv,        // H.264, yuv420p, in Matroska
    PngFrames,  // a folder of numbered PNG frames, 000000.png on
};

// The format of an output name: .mp4, .webm or .mkv (any case), a folder for a name that
// ends in "/" or has no extension, or nothing for another extension.
std::optional<MovieFormat> movieFormatOf(const std::string& path);

// The ffmpeg program to run: $QUORVANE_FFMPEG when set, else "ffmpeg" on the PATH.
std::string ffmpegProgram();

// Why the format cannot be encoded here (no ffmpeg, or an ffmpeg without the encoder), a
// clause its caller leads and ends, or nothing when it can. Runs "ffmpeg -encoders".
std::optional<Refusal> encoderRefusal(MovieFormat format);

class FfmpegPipe {
public:
    FfmpegPipe() = default;
    FfmpegPipe(const FfmpegPipe&) = delete;
    FfmpegPipe& operator=(const FfmpegPipe&) = delete;
    // Ends an encoder that was not finished.
    ~FfmpegPipe();

    // Starts the encoder writing `target` (a file, or for PNG frames an existing folder).
    std::string start(MovieFormat format, int width, int height, int fps, const std::string& target);
    // One frame of 3 * width * height bytes; the empty text, or why the encoder took it not.
    std::string write(const uint8_t* rgb, size_t bytes);
    // Ends the input and waits for the encoder; the empty text, or what went wrong.
    std::string finish();
    // Kills the encoder and waits for it.
    void abort();

private:
    std::string encoderMessage();

    pid_t child_ = -1;
    int input_ = -1;
    std::FILE* messages_ = nullptr;
};

}  // namespace quorvane::movie
