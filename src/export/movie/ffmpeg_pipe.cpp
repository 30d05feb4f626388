// The ffmpeg child process: its arguments, its pipe and its end.
#include "export/movie/ffmpeg_pipe.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

// Runs ffmpeg as a child process and feeds it raw frames. encoderRefusal starts a short-lived
// child to list the encoders, while FfmpegPipe keeps one child from start through repeated writes
// to finish or abort. Both go through spawn and waitFor, and both collect the child's output in a
// temporary file rather than a pipe, so the child never blocks on output nobody reads. Failures
// come back as text, built from errno or from the last line ffmpeg printed.
extern char** environ;

namespace quorvane::movie {
namespace {

std::string lower(std::string text) {
    // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
    // above 127 would be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// These names must match the "-c:v" values in outputArguments: encoderRefusal looks for them in
// ffmpeg's listing before a movie is started.
const char* encoderOf(MovieFormat format) {
    switch (format) {
        case MovieFormat::Mp4:
        case MovieFormat::Mkv: return "libx264";
        case MovieFormat::Webm: return "libvpx-vp9";
        case MovieFormat::PngFrames: return "png";
    }
    return "";
}

// The encoder's settings. H.264 at CRF 18 keeps the ramp's wide flat gradients free of
// bands; VP9 at CRF 24 in constant-quality mode does the same. The colours are converted
// with the BT.709 matrix that players assume for video of this size, and say so.
std::vector<std::string> outputArguments(MovieFormat format, const std::string& target) {
    // Shared by the three video formats; PNG frames take none of it.
    const std::vector<std::string> yuv = {"-pix_fmt", "yuv420p", "-vf",
                                          "scale=out_color_matrix=bt709:out_range=tv",
                                          "-colorspace", "bt709", "-color_primaries", "bt709",
                                          "-color_trc", "bt709"};
    std::vector<std::string> args;
    switch (format) {
        case MovieFormat::Mp4:
        case MovieFormat::Mkv:
            args = {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18"};
            args.insert(args.end(), yuv.begin(), yuv.end());
            // The container is named with "-f", so ffmpeg does not infer it from the target's
            // ending. "+faststart" moves the MP4 index to the front, so that playback can begin
            // before the whole file has arrived.
            if (format == MovieFormat::Mp4)
                args.insert(args.end(), {"-movflags", "+faststart", "-f", "mp4"});
            else
                args.insert(args.end(), {"-f", "matroska"});
            args.push_back(target);
            break;
        case MovieFormat::Webm:
            // For VP9 the zero bit rate is what makes "-crf" a pure quality target; without it the
            // rate would also be capped.
            args = {"-c:v", "libvpx-vp9", "-crf", "24", "-b:v", "0", "-row-mt", "1",
                    "-deadline", "good", "-cpu-used", "4"};
            args.insert(args.end(), yuv.begin(), yuv.end());
            args.insert(args.end(), {"-f", "webm", target});
            break;
        case MovieFormat::PngFrames:
            args = {"-c:v", "png", "-f", "image2", "-start_number", "0", target + "/%06d.png"};
            break;
    }
    return args;
}

// Runs `args` (args[0] found on the PATH) with standard input from `input` (or /dev/null),
// standard output and standard error into `output`, in a process group of its own.
// Returns the child, or -1 with errno set.
pid_t spawn(const std::vector<std::string>& args, int input, int output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child never shares this program's standard input: without a pipe it reads an immediate
    // end of file from /dev/null.
    if (input >= 0)
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Group 0 means a new group whose id is the child's own pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    // The child starts with the default handling of every signal, whatever this program set.
    sigset_t all;
    // Ignored signals stay ignored across an exec, so without this the SIGPIPE setting made in
    // FfmpegPipe::start would pass to the encoder.
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // The group, default signals and mask set above take effect only when their flags are given
    // here.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF |
                                              POSIX_SPAWN_SETSIGMASK);
    std::vector<char*> argv;
    // The pointers refer into `args`, which outlives the call; the list must end in a null
    // pointer.
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    // posix_spawnp returns its error number instead of setting errno. It is copied to errno only
    // after the two destroy calls, so that they cannot disturb it.
    const int error = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return child;
}

// Waits for the child; its exit status, or 128 + the signal that ended it.
int waitFor(pid_t child) {
    int status = 0;
    // A signal handled here can interrupt the wait, which then starts again; any other failure
    // gives -1, which callers treat like a failed status.
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // With no options waitpid reports only an ended child, so one that did not exit was ended by a
    // signal: SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string contentsOf(std::FILE* file) {
    std::string text;
    // The child wrote through a duplicate of this descriptor and so moved the shared file
    // position; reading has to go back to the start first.
    std::rewind(file);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    return text;
}

// Reads errno, so callers must call this before anything else can change it, or restore errno
// first.
std::string notFound(const std::string& program) {
    return "the encoder program \"" + program + "\" could not be run: " + std::strerror(errno) +
           " (install the ffmpeg package, or name the program in QUORVANE_FFMPEG)";
}

}  // namespace

std::optional<MovieFormat> movieFormatOf(const std::string& path) {
    if (path.empty()) return std::nullopt;
    if (path.back() == '/') return MovieFormat::PngFrames;
    // Only the part after the last slash counts, so the dot in "a.b/clip" is no extension and the
    // name means a folder.
    const size_t slash = path.rfind('/');
    const std::string name = lower(slash == std::string::npos ? path : path.substr(slash + 1));
    const size_t dot = name.rfind('.');
    // A leading dot marks a hidden name, not an extension: ".mp4" is a folder. "." is caught by
    // the same test, but the last dot of ".." is at 1, so it needs its own.
    if (dot == std::string::npos || dot == 0 || name == "..") return MovieFormat::PngFrames;
    const std::string extension = name.substr(dot);
    if (extension == ".mp4") return MovieFormat::Mp4;
    if (extension == ".webm") return MovieFormat::Webm;
    if (extension == ".mkv") return MovieFormat::Mkv;
    return std::nullopt;
}

std::string ffmpegProgram() {
    const char* named = std::getenv("QUORVANE_FFMPEG");
    // An empty variable counts as unset.
    return named != nullptr && *named != '\0' ? named : "ffmpeg";
}

std::optional<Refusal> encoderRefusal(MovieFormat format) {
    const std::string program = ffmpegProgram();
    std::FILE* output = std::tmpfile();
    if (output == nullptr)
        return Refusal{std::string("the encoders could not be listed: ") + std::strerror(errno)};
    const pid_t child = spawn({program, "-hide_banner", "-encoders"}, -1, fileno(output));
    if (child < 0) {
        // The message is built before fclose, which may change errno.
        Refusal refusal{notFound(program)};
        std::fclose(output);
        return refusal;
    }
    // The listing is complete only once the child has ended, so the wait comes before the read.
    const int status = waitFor(child);
    const std::string listing = contentsOf(output);
    std::fclose(output);
    if (status != 0)
        return Refusal{"the encoder program \"" + program +
                       "\" failed to list its encoders (status " + std::to_string(status) + ")"};
    // A line of the listing: flags, the encoder's name, its description.
    const std::string name = std::string(" ") + encoderOf(format) + " ";
    // The spaces on both sides make it a whole-word match: " png " is not found in a line for
    // "apng".
    if (listing.find(name) != std::string::npos) return std::nullopt;
    return Refusal{"the encoder program \"" + program + "\" has no " + encoderOf(format) +
                   " encoder, which this format needs"};
}

// Safe after finish too, since abort then finds neither a pipe nor a child.
FfmpegPipe::~FfmpegPipe() {
    abort();
    if (messages_ != nullptr) std::fclose(messages_);
}

std::string FfmpegPipe::start(MovieFormat format, int width, int height, int fps,
                              const std::string& target) {
    // A write into the pipe of an encoder that has ended is an error to report, not the
    // end of this program.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string program = ffmpegProgram();
    messages_ = std::tmpfile();
    if (messages_ == nullptr) return std::string("the encoder could not be started: ") + std::strerror(errno);
    int ends[2];
    // Close-on-exec keeps the write end out of the encoder, which would otherwise hold its own
    // input open and never see it end. The child's copy on standard input is made by dup2 and
    // stays open.
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::string("the encoder could not be started: ") + std::strerror(errno);
    // Raw video has no header, so pixel format, size and rate must stand before "-i" to describe
    // the input. "-y" overwrites without asking, as standard input carries frames and cannot
    // answer.
    std::vector<std::string> args = {program, "-hide_banner", "-loglevel", "error", "-y",
                                     "-f", "rawvideo", "-pix_fmt", "rgb24",
                                     "-video_size", std::to_string(width) + "x" + std::to_string(height),
                                     "-framerate", std::to_string(fps), "-i", "pipe:0"};
    const std::vector<std::string> output = outputArguments(format, target);
    args.insert(args.end(), output.begin(), output.end());
    child_ = spawn(args, ends[0], fileno(messages_));
    // Saved because the close below may change errno, which notFound reads.
    const int spawnError = errno;
    ::close(ends[0]);
    if (child_ < 0) {
        ::close(ends[1]);
        errno = spawnError;
        return notFound(program);
    }
    input_ = ends[1];
    // A larger pipe lets the encoder read whole rows at a time.
    ::fcntl(input_, F_SETPIPE_SZ, 1 << 20);
    return {};
}

std::string FfmpegPipe::write(const uint8_t* rgb, size_t bytes) {
    // The pipe blocks when full, so a frame larger than it goes out in pieces as the encoder
    // reads: 1920 x 1080 pixels are 6,220,800 bytes.
    while (bytes > 0) {
        const ssize_t written = ::write(input_, rgb, bytes);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // The reason is taken before abort, whose system calls may change errno. The encoder's
            // message is read after it, when the child has ended and can print no more.
            const std::string reason = errno == EPIPE ? std::string("the encoder ended early")
                                                      : std::strerror(errno);
            abort();
            return reason + encoderMessage();
        }
        rgb += written;
        bytes -= static_cast<size_t>(written);
    }
    return {};
}

std::string FfmpegPipe::finish() {
    if (child_ < 0) return "the encoder is not running";
    ::close(input_);
    // The closed input is what tells the encoder to complete its file; waiting before closing
    // would hang both sides. Forgetting the descriptor keeps abort from closing a number reused
    // since.
    input_ = -1;
    const int status = waitFor(child_);
    child_ = -1;
    if (status == 0) return {};
    return "the encoder failed (status " + std::to_string(status) + ")" + encoderMessage();
}

void FfmpegPipe::abort() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
    // The test matters: kill with -1 would signal every process this user may signal. The wait
    // after it reaps the child, so no zombie remains.
    if (child_ > 0) {
        ::kill(child_, SIGKILL);
        waitFor(child_);
    }
    child_ = -1;
}

std::string FfmpegPipe::encoderMessage() {
    if (messages_ == nullptr) return {};
    std::string text = contentsOf(messages_);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    // Only the last line is kept: "first\nsecond\n" is trimmed, then gives ": second".
    const size_t lastLine = text.rfind('\n');
    if (lastLine != std::string::npos) text = text.substr(lastLine + 1);
    return text.empty() ? std::string() : ": " + text;
}

}  // namespace quorvane::movie
