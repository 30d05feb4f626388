// quorvane-batch movie through the real binary, its output decoded again: the frames a
// short zoom holds (count, size, duration, codec), each keyframe instant against the exact
// render of its view, smoothness across keyframes and across the switch to deep
// precision, the keyframe folder reused and resumed, interrupts, and what it refuses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "engine/colour_ramp.h"
#include "engine/poster.h"
#include "export/movie/movie_writer.h"
#include "oracle/wide_centres.h"
#include "support/batch_child.h"
#include "support/files.h"
#include "support/png_reader.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::Outcome;
using testing::TempDir;

// A point of the boundary with detail all the way down, and its centre option.
const std::string kInletX = "-0.674142096889396861399387601038445061109868977304660590079605";
const std::string kInletY = "0.176126776477694977771993022712007711168747243120567710766267";
const std::string kInlet = kInletX + "," + kInletY;
constexpr const char* kFfprobe = "/usr/bin/ffprobe";

Outcome movie(const std::vector<std::string>& args, const fs::path& dir,
              const std::function<int()>& prepare = {},
              const std::function<void(pid_t)>& whileRunning = {}) {
    std::vector<std::string> all{"movie"};
    all.insert(all.end(), args.begin(), args.end());
    return testing::runChild(testing::batchProgramPath(), all, dir, prepare, nullptr, whileRunning);
}

// The short movie of the tests: 160 x 90 at 12 frames a second, to 1e6 (21 keyframes of
// 320 x 180, 240 frames of zoom and 24 of the held target).
constexpr int kWidth = 160, kHeight = 90;
std::vector<std::string> shortMovie(const std::string& out) {
    return {"--centre", kInlet, "--amplification", "1e6", "--size", "160x90", "--fps", "12", out};
}

// What ffprobe says of the first video stream: codec, pixel format, size, the frames it
// decodes and the duration.
std::map<std::string, std::string> probe(const fs::path& file) {
    const Outcome outcome = testing::runChild(
        kFfprobe, {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                   "stream=codec_name,pix_fmt,width,height,nb_read_frames:format=duration",
                   "-of", "default=noprint_wrappers=1", file.string()},
        file.parent_path());
    std::map<std::string, std::string> fields;
    std::istringstream lines(outcome.out);
    for (std::string line; std::getline(lines, line);)
        if (const size_t equals = line.find('='); equals != std::string::npos)
            fields[line.substr(0, equals)] = line.substr(equals + 1);
    return fields;
}

// Frame pictures of a folder of PNG frames, in their numbered order.
std::vector<testing::DecodedPng> framesIn(const fs::path& folder) {
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    std::vector<testing::DecodedPng> frames;
    for (const fs::path& name : names) frames.push_back(testing::decodePng(name.string()));
    return frames;
}

// The mean difference of the channels of two frames.
double difference(const testing::DecodedPng& a, const testing::DecodedPng& b) {
    double sum = 0;
    for (size_t k = 0; k < a.pixels.size(); ++k)
        for (int c = 0; c < 3; ++c)
            sum += std::abs(static_cast<int>((a.pixels[k] >> (8 * c)) & 0xFF) -
                            static_cast<int>((b.pixels[k] >> (8 * c)) & 0xFF));
    return sum / (3.0 * a.pixels.size());
}

// Across keyframe boundary instant `f` (the frames f - 1 to f, and f to f + 1) the frames
// change no more than twice the median change of the four steps on either side.
void expectSmoothAt(const std::vector<testing::DecodedPng>& frames, int f, const std::string& what) {
    std::vector<double> around;
    for (int k : {-5, -4, -3, -2, 1, 2, 3, 4}) around.push_back(difference(frames[f + k], frames[f + k + 1]));
    std::nth_element(around.begin(), around.begin() + 4, around.end());
    const double median = around[4];
    for (int k : {-1, 0})
        EXPECT_LE(difference(frames[f + k], frames[f + k + 1]), 2 * median + 0.5) << what << " at frame " << f + k;
}

// The counts of a poster of the view, rows top-down, as a render of it in double gives them.
std::vector<int16_t> exactCounts(double amplification, int width, int height) {
    const PosterView view = posterViewOfCentre(std::stod(kInletX), std::stod(kInletY), amplification);
    PosterGeometry geometry;
    EXPECT_FALSE(planPoster(view, width, height, geometry));
    struct Rows final : PosterSink {
        std::vector<int16_t> counts;
        bool bottomUp() const override { return false; }
        std::string writeRow(const int16_t* row, int w) override {
            counts.insert(counts.end(), row, row + w);
            return {};
        }
    } rows;
    renderPoster(geometry, rows, PipelineOptions{}, nullptr, {});
    return rows.counts;
}

TEST(MovieCommand, ShortMovieHoldsTheFramesAskedForAndEachKeyframeInstantIsItsExactRender) {
    if (!fs::exists(kFfprobe)) GTEST_FAIL() << "the tests need ffmpeg's ffprobe (scripts/test.sh installs it)";
    TempDir dir;
    const Outcome made = movie(shortMovie("frames/"), dir.path);
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.err.find("Movie \"frames/\" written: 264 frames of 160 x 90 at 12 fps; 21 keyframes rendered, 0 found"),
              std::string::npos) << made.err;
    const std::vector<testing::DecodedPng> frames = framesIn(dir.path / "frames");
    ASSERT_EQ(frames.size(), 264u);
    EXPECT_TRUE(fs::exists(dir.path / "frames" / "000263.png"));
    for (const auto& frame : frames) ASSERT_TRUE(frame.rgb8 && frame.width == kWidth && frame.height == kHeight);

    // At each doubling's instant the frame is the render of that view at twice the frame's
    // size, coloured by its counts above its lowest, each frame pixel the mean of 2 x 2.
    const Palette palette = SETTABLES();
    for (int k : {0, 1, 7, 13, 19}) {
        const std::vector<int16_t> counts = exactCounts(std::exp2(k), 2 * kWidth, 2 * kHeight);
        const int16_t lowest = *std::min_element(counts.begin(), counts.end());
        const testing::DecodedPng& frame = frames[12 * k];
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint32_t expected = 0;
                for (int c = 0; c < 3; ++c) {
                    double sum = 0;
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx) {
                            const int16_t count = counts[(2 * y + dy) * 2 * kWidth + 2 * x + dx];
                            const uint32_t colour = GETcolour(palette, static_cast<int16_t>(count - lowest + 1)).colour;
                            sum += (colour >> (8 * c)) & 0xFF;
                        }
                    expected |= static_cast<uint32_t>(std::nearbyint(sum / 4)) << (8 * c);
                }
                wrong += frame.pixels[y * kWidth + x] != expected;
            }
        EXPECT_EQ(wrong, 0) << "keyframe " << k;
    }
    for (int k = 1; k <= 19; ++k) expectSmoothAt(frames, 12 * k, "double");
    // The held target: the same frame to the end.
    for (int f = 240; f < 264; ++f) EXPECT_EQ(frames[f].pixels, frames[239 + 1].pixels) << f;

    // The same zoom as video: its keyframes are all found in a copy of the folder.
    fs::copy(dir.path / "frames.keyframes", dir.path / "zoom.mp4.keyframes");
    const Outcome video = movie(shortMovie("zoom.mp4"), dir.path);
    ASSERT_EQ(video.status, 0) << video.err;
    EXPECT_NE(video.err.find("0 keyframes rendered, 21 found"), std::string::npos) << video.err;
    const auto fields = probe(dir.path / "zoom.mp4");
    EXPECT_EQ(fields.at("codec_name"), "h264");
    EXPECT_EQ(fields.at("pix_fmt"), "yuv420p");
    EXPECT_EQ(fields.at("width"), std::to_string(kWidth));
    EXPECT_EQ(fields.at("height"), std::to_string(kHeight));
    EXPECT_EQ(fields.at("nb_read_frames"), "264");
    EXPECT_NEAR(std::stod(fields.at("duration")), 22.0, 0.01);
    for (const auto& entry : fs::directory_iterator(dir.path))
        EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos) << entry.path();
}

TEST(MovieCommand, EachContainerHasItsCodec) {
    TempDir dir;
    const std::pair<const char*, const char*> outputs[] = {{"z.webm", "vp9"}, {"z.mkv", "h264"}};
    for (const auto& [name, codec] : outputs) {
        const Outcome made = movie({"--centre", "-0.5,0", "--amplification", "4", "--size", "64x36",
                                    "--fps", "10", "--hold-seconds", "0.5", name}, dir.path);
        ASSERT_EQ(made.status, 0) << made.err;
        const auto fields = probe(dir.path / name);
        EXPECT_EQ(fields.at("codec_name"), codec) << name;
        EXPECT_EQ(fields.at("nb_read_frames"), "25") << name;  // 20 of zoom, 5 held
    }
}

TEST(MovieCommand, SwitchesToDeepWhereDoubleFailsAndStaysSmoothAcrossTheSwitch) {
    TempDir dir;
    const Outcome made = movie({"--centre", kInlet, "--amplification", "1e30", "--size", "64x36",
                                "--fps", "6", "--hold-seconds", "0", "frames"}, dir.path);
    ASSERT_EQ(made.status, 0) << made.err;
    const size_t at = made.err.find("deep precision from keyframe ");
    ASSERT_NE(at, std::string::npos) << made.err;
    const int first = std::stoi(made.err.substr(at + std::strlen("deep precision from keyframe ")));
    // Double holds 65536 units in the last place between these pixels down to about 1e11.
    EXPECT_GT(first, 30);
    EXPECT_LT(first, 40);
    const std::vector<testing::DecodedPng> frames = framesIn(dir.path / "frames");
    ASSERT_EQ(frames.size(), 599u);  // ceil(log2 1e30 * 6) frames, and the target once
    for (int k = first - 1; k <= first + 1; ++k) expectSmoothAt(frames, 6 * k, "the switch to deep");
    for (int k : {60, 80, 98}) expectSmoothAt(frames, 6 * k, "deep");
}

// Runs the movie, sends the signal once `ready` holds and returns the exit status and what
// the program said.
Outcome interrupted(const TempDir& dir, const std::vector<std::string>& args, int signal,
                    const std::function<bool()>& ready) {
    return movie(args, dir.path, {}, [&](pid_t child) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline && !ready())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        kill(child, signal);
    });
}

// The whole keyframes in a folder.
int keyframesIn(const fs::path& folder) {
    int count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        count += entry.path().extension() == ".npy";
    return count;
}

// What is left beside the keyframe folder: nothing but it.
std::vector<std::string> besideTheKeyframes(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() != ".keyframes") names.push_back(entry.path().filename().string());
    return names;
}

TEST(MovieCommand, AStoppedMovieKeepsItsKeyframesLeavesNoFileAndResumesWithTheMissingOnes) {
    // Deep keyframes on one thread: seconds of work, stopped after the second one.
    const std::vector<std::string> args{"--centre", kInlet, "--amplification", "1e9", "--size", "128x72",
                                        "--precision", "deep", "--threads", "1", "--fps", "6", "zoom.mp4"};
    for (int signal : {SIGINT, SIGTERM}) {
        TempDir dir;
        const fs::path keyframes = dir.path / "zoom.mp4.keyframes";
        const Outcome stopped = interrupted(dir, args, signal, [&] { return keyframesIn(keyframes) >= 2; });
        EXPECT_EQ(stopped.status, 1) << stopped.err;
        EXPECT_NE(stopped.err.find("Movie \"zoom.mp4\" stopped: no movie was written"), std::string::npos) << stopped.err;
        EXPECT_TRUE(besideTheKeyframes(dir.path).empty());
        const int kept = keyframesIn(keyframes);
        EXPECT_GE(kept, 2);
        EXPECT_LT(kept, 31);
        for (const auto& entry : fs::directory_iterator(keyframes))
            EXPECT_EQ(entry.path().extension(), ".npy") << "a partial keyframe was left: " << entry.path();

        const Outcome resumed = movie(args, dir.path);
        ASSERT_EQ(resumed.status, 0) << resumed.err;
        EXPECT_NE(resumed.err.find(std::to_string(31 - kept) + " keyframes rendered, " + std::to_string(kept) + " found"),
                  std::string::npos) << resumed.err;
        EXPECT_EQ(keyframesIn(keyframes), 31);
    }
}

TEST(MovieCommand, AnInterruptWhileEncodingRemovesThePartialMovieAndKeepsAnEarlierOne) {
    TempDir dir;
    std::FILE* earlier = std::fopen((dir.path / "zoom.mp4").c_str(), "w");
    std::fputs("an earlier movie", earlier);
    std::fclose(earlier);
    const fs::path err = dir.path / ".run" / "err.txt";
    const Outcome stopped = interrupted(
        dir, {"--centre", kInlet, "--amplification", "1e6", "--size", "320x180", "--fps", "24", "--threads", "0", "zoom.mp4"},
        SIGINT, [&] { return testing::readFile(err).find(", frames 2") != std::string::npos; });
    EXPECT_EQ(stopped.status, 1) << stopped.err;
    EXPECT_NE(stopped.err.find("stopped: no movie was written; 21 keyframes rendered"), std::string::npos) << stopped.err;
    EXPECT_EQ(besideTheKeyframes(dir.path), std::vector<std::string>{"zoom.mp4"});
    EXPECT_EQ(testing::readFile(dir.path / "zoom.mp4"), "an earlier movie");
}

TEST(MovieCommand, PartsRenderTheirShareOfTheKeyframesForTheMovieThatFollows) {
    TempDir dir;
    const std::vector<std::string> zoom{"--centre", kInlet, "--amplification", "1e6", "--size", "64x36", "frames"};
    std::vector<std::string> part = zoom;
    part.insert(part.begin(), {"--part", "1/2"});
    const Outcome first = movie(part, dir.path);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.err.find("Keyframes of part 1/2 of movie \"frames\" kept: 11 keyframes rendered"), std::string::npos)
        << first.err;
    EXPECT_TRUE(besideTheKeyframes(dir.path).empty()) << "a part makes no movie";
    part[1] = "2/2";
    ASSERT_EQ(movie(part, dir.path).status, 0);
    const Outcome whole = movie(zoom, dir.path);
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_NE(whole.err.find("0 keyframes rendered, 21 found"), std::string::npos) << whole.err;
}

TEST(MovieCommand, RefusesBadCommandLinesBeforeAnything) {
    const std::vector<std::string> target{"--centre", "-0.5,0", "--amplification", "4"};
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    auto withTarget = [&](std::vector<std::string> more) {
        more.insert(more.begin(), target.begin(), target.end());
        return more;
    };
    const Case cases[] = {
        {withTarget({}), "give exactly one movie file or folder"},
        {withTarget({"a.mp4", "b.mp4"}), "give exactly one movie file or folder"},
        {{"--to", "Quorvane.2.500.4.X0.42.Y-0.92.BMP", "--centre", "0,0", "z.mp4"}, "give either --to or --centre"},
        {{"--to", "picture.png", "z.mp4"}, "does not name a view"},
        {{"z.mp4"}, "give the view with --to PICTURE or with --centre X,Y and --amplification A"},
        {{"--centre", "-0.5,0", "--amplification", "0.5", "z.mp4"}, "at least 1"},
        {{"--to", "Quorvane.1.20.1e+600.X0.43.Y-0.15.BMP", "--precision", "double", "z.mp4"},
         "its amplification 1e+600 is beyond the double range: only deep precision draws it"},
        {withTarget({"--size", "0x10", "z.mp4"}), "size \"0x10\" refused"},
        {withTarget({"--size", "wide", "z.mp4"}), "size \"wide\" refused"},
        {withTarget({"--size", "321x180", "z.mp4"}), "even sides"},
        {withTarget({"--fps", "0", "z.mp4"}), "--fps must be a whole number from 1"},
        {withTarget({"--fps", "29.97", "z.mp4"}), "--fps \"29.97\" refused"},
        {withTarget({"--octave-seconds", "0", "z.mp4"}), "--octave-seconds must be more than 0"},
        {withTarget({"--hold-seconds", "-1", "z.mp4"}), "--hold-seconds must be from 0"},
        {withTarget({"--precision", "fast", "z.mp4"}), "--precision \"fast\" refused: auto, double or deep"},
        {withTarget({"--part", "3/2", "z.mp4"}), "--part \"3/2\" refused"},
        {withTarget({"--threads", "-1", "z.mp4"}), "--threads \"-1\" refused"},
        {withTarget({"--colour", "red", "z.mp4"}), "unknown option --colour"},
        {withTarget({"z.avi"}), "its name must end in .mp4, .webm or .mkv, or name a folder"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const Outcome outcome = movie(c.args, dir.path);
        EXPECT_EQ(outcome.status, 2) << c.says << "\n" << outcome.err;
        EXPECT_EQ(outcome.err.rfind("quorvane-batch movie: ", 0), 0u) << outcome.err;
        EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
        EXPECT_TRUE(fs::is_empty(dir.path)) << c.says;
    }
}

// A target beyond the doubles' range (a deep picture's name at 1e600, its view beside it)
// has a keyframe at every doubling, those past 2^1023 named by their deep text: the
// target's keyframe, and one past the largest double, each rendered alone as a part, are
// the deep poster of their view.
TEST(MovieCommand, ADeepTargetBeyondTheDoublesRangeHasItsKeyframes) {
    TempDir dir;
    const std::string picture = "Quorvane.1.20.1e+600.X0.4305.Y-0.1573.BMP";
    std::ofstream(dir.path / "Quorvane.1.20.1e+600.X0.4305.Y-0.1573.view")
        << "quorvane view " << deep::testing::k1e600X << " " << deep::testing::k1e600Y << " 1e+600 deep\n";
    const struct {
        const char* part;
        std::vector<std::string> poster;  // the keyframe's view
        std::string amplification;        // in the keyframe's name
    } cases[] = {
        {"1995/1995", {"--from", picture}, "1e+600"},
        {"1026/1995",
         {"--centre", std::string(deep::testing::k1e600X) + "," + deep::testing::k1e600Y, "--amplification",
          "3.5953862697246318e+308"},
         "3.5953862697246318e+308"},
    };
    for (const auto& c : cases) {
        const Outcome made = movie({"--to", picture, "--size", "10x10", "--part", c.part, "z.mp4"}, dir.path);
        ASSERT_EQ(made.status, 0) << made.err;
        EXPECT_NE(made.err.find("1 keyframes rendered"), std::string::npos) << made.err;
        std::vector<std::string> args{"poster", "--size", "20x20", "--precision", "deep"};
        args.insert(args.end(), c.poster.begin(), c.poster.end());
        args.push_back("p.npy");
        ASSERT_EQ(testing::runChild(testing::batchProgramPath(), args, dir.path).status, 0);
        std::string keyframe;
        for (const auto& entry : fs::directory_iterator(dir.path / "z.mp4.keyframes"))
            if (entry.path().filename().string().find("-" + c.amplification + "-deep-20x20.npy") != std::string::npos)
                keyframe = testing::readFile(entry.path());
        ASSERT_FALSE(keyframe.empty()) << c.part;
        EXPECT_TRUE(keyframe == testing::readFile(dir.path / "p.npy")) << c.part;
    }
}

// A view the poster planner cannot draw (no command line reaches one: an infinite centre)
// is refused in the movie's words alone, not a poster's within them.
TEST(MovieCommand, AViewThatCannotBeDrawnIsRefusedInTheMoviesWords) {
    movie::MovieRequest request;
    request.path = "z.mp4";
    request.xcenter = INFINITY;
    request.amplification = 4;
    request.precision = movie::MoviePrecision::Double;
    const std::optional<Refusal> refusal = movie::movieRequestRefusal(request);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->reason.rfind("Movie \"z.mp4\" not made: its step from one pixel to the next is not a "
                                    "finite number (x ", 0), 0u) << refusal->reason;
}

TEST(MovieCommand, AnOutputItCannotWriteOrEncodeIsRefusedBeforeAnyKeyframe) {
    const std::vector<std::string> target{"--centre", "-0.5,0", "--amplification", "4", "--size", "64x36"};
    auto to = [&](const std::string& out) {
        std::vector<std::string> args = target;
        args.push_back(out);
        return args;
    };
    {
        TempDir dir;
        const Outcome outcome = movie(to("missing/z.mp4"), dir.path);
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        EXPECT_NE(outcome.err.find("\"missing/z.mp4.keyframes\" could not be made: " + std::string(std::strerror(ENOENT))),
                  std::string::npos) << outcome.err;
        EXPECT_TRUE(fs::is_empty(dir.path));
    }
    {
        TempDir dir;
        fs::create_directory(dir.path / "frames");
        std::FILE* mine = std::fopen((dir.path / "frames" / "mine.txt").c_str(), "w");
        std::fclose(mine);
        const Outcome outcome = movie(to("frames"), dir.path);
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        EXPECT_NE(outcome.err.find("is there and not empty"), std::string::npos) << outcome.err;
        EXPECT_EQ(testing::entriesIn(dir.path), 1u);
        EXPECT_EQ(testing::entriesIn(dir.path / "frames"), 1u);
    }
    {
        TempDir dir;
        const auto noEncoder = [] { return setenv("QUORVANE_FFMPEG", "/nonexistent/ffmpeg", 1); };
        const Outcome outcome = movie(to("z.mp4"), dir.path, noEncoder);
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        EXPECT_NE(outcome.err.find("\"/nonexistent/ffmpeg\" could not be run"), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("install the ffmpeg package"), std::string::npos) << outcome.err;
        EXPECT_TRUE(fs::is_empty(dir.path));
    }
}

}  // namespace
}  // namespace quorvane
