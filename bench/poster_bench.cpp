// Posters at print sizes, through the real quorvane-batch poster: the wall time, the peak
// resident memory of the process (against the target 64 MiB + 16 bytes x width x
// threads) and the file's size, against the counts alone of the same pixels through the
// row pipeline on the same workers (no colour, no file), in this process. First, square
// posters at the largest picture sizes are compared byte for byte with the picture files
// that quorvane-batch saves of the same typed views (the tests do this at small sizes).
//
//   quorvane_poster_bench [--quick] [--repeat N] [DIRECTORY]
//
// The posters are written into DIRECTORY (a fresh temporary folder by default) and removed
// after each run. --quick runs the sizes divided by 4; --repeat N takes the best of N runs
// of each side (3 by default) and the highest peak memory. QUORVANE_THREADS and QUORVANE_SIMD
// apply to both sides, as to the program.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/poster.h"
#include "engine/row_pipeline.h"
#include "engine/text_forms.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvane;

struct Case {
    const char* view;
    const char* xcenter;
    const char* ycenter;
    const char* amplification;
    int width, height;
    const char* extension;
};

// The start-up view and the deep view (counts to about 1500) of the benchmarks, and the
// largest start-up poster as BMP and as PNG.
const Case kCases[] = {
    {"start-up", "-0.5", "0", "1", 20000, 20000, ".bmp"},
    {"start-up", "-0.5", "0", "1", 20000, 20000, ".png"},
    {"deep", "0.43059821276", "-0.15730391281", "460000000", 8000, 8000, ".bmp"},
    {"deep", "0.43059821276", "-0.15730391281", "460000000", 8000, 8000, ".png"},
    {"start-up", "-0.5", "0", "1", 40000, 30000, ".bmp"},
    {"start-up", "-0.5", "0", "1", 40000, 30000, ".png"},
};
// The PNG poster against the BMP of the same pixels (the last two cases): the PNG's rows
// are deflated side by side, so it should take at most this much longer.
constexpr double kMostPngOverBmp = 1.3;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Run {
    double seconds = 0;
    long peakKiB = 0;
    int status = -1;
};

// Runs quorvane-batch with the arguments in a child; its exit status.
int runBatch(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(QUORVANE_BATCH_PATH)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stderr);
        execv(QUORVANE_BATCH_PATH, argv.data());
        _exit(127);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool sameBytes(const fs::path& a, const fs::path& b) {
    std::error_code error;
    if (fs::file_size(a, error) != fs::file_size(b, error) || error) return false;
    std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
    std::vector<char> x(1 << 20), y(1 << 20);
    while (first && second) {
        first.read(x.data(), static_cast<std::streamsize>(x.size()));
        second.read(y.data(), static_cast<std::streamsize>(y.size()));
        if (first.gcount() != second.gcount() ||
            !std::equal(x.begin(), x.begin() + first.gcount(), y.begin()))
            return false;
    }
    return first.eof() && second.eof();
}

// A saved render of the typed view at size x size, and the square poster of it.
bool posterIsTheSavedPicture(const Case& c, int size, const std::string& directory) {
    const fs::path script = fs::path(directory) / "script.txt";
    std::ofstream(script) << "type Tdirname " << directory << "/\ntype Tflname saved\ntype Tsize " << size
                          << "\ntype Txcenter " << c.xcenter << "\ntype Tycenter " << c.ycenter
                          << "\ntype TAmpl " << c.amplification << "\nclick LFIO\nclick Command_Start\n";
    const fs::path poster = fs::path(directory) / "square.bmp";
    const bool ran = runBatch({script.string()}) == 0 &&
                     runBatch({"poster", "--size", std::to_string(size), "--centre",
                               std::string(c.xcenter) + "," + c.ycenter, "--amplification",
                               c.amplification, poster.string()}) == 0;
    fs::path saved;
    for (const auto& entry : fs::directory_iterator(directory))
        if (entry.path().extension() == ".BMP") saved = entry.path();
    const bool same = ran && !saved.empty() && sameBytes(saved, poster);
    std::error_code error;
    fs::remove(script, error);
    fs::remove(poster, error);
    if (!saved.empty()) fs::remove(saved, error);
    return same;
}

// Runs quorvane-batch poster in a child and takes its wall time and peak memory.
Run runPoster(const Case& c, int width, int height, const std::string& path) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string centre = std::string(c.xcenter) + "," + c.ycenter;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stderr);
        execl(QUORVANE_BATCH_PATH, QUORVANE_BATCH_PATH, "poster", "--size", size.c_str(), "--centre",
              centre.c_str(), "--amplification", c.amplification, path.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    Run run;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) == child) {
        run.seconds = secondsSince(start);
        run.peakKiB = usage.ru_maxrss;
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return run;
}

// The counts alone of the poster's pixels, in scan order, on the same workers.
double countsOnly(const Case& c, int width, int height, const PipelineOptions& options,
                  int64_t& passes) {
    PosterGeometry g;
    planPoster(posterViewOfCentre(readNumber(c.xcenter), readNumber(c.ycenter),
                                  readNumber(c.amplification)),
               width, height, g);
    ScanPlan plan;
    plan.xstr1 = g.xstr1, plan.dx = g.dx, plan.ystr1 = g.ystr1, plan.dy = g.dy;
    plan.columns = width;
    plan.rowCount = height;
    const auto start = std::chrono::steady_clock::now();
    RowPipeline rows(plan, options);
    passes = 0;
    for (int row = 0; row < height; ++row) {
        const int16_t* counts = rows.nextRow();
        for (int x = 0; x < width; ++x) passes += counts[x];
    }
    return secondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    int repeat = 3;
    std::string directory;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--quick")
            quick = true;
        else if (arg == "--repeat" && k + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++k]));
        else
            directory = arg;
    }
    const bool temporary = directory.empty();
    if (temporary) {
        directory = (fs::temp_directory_path() / ("quorvane-poster-bench-" + std::to_string(getpid()))).string();
        fs::create_directories(directory);
    }
    const PipelineSettings settings =
        settingsFrom(std::getenv("QUORVANE_THREADS"), std::getenv("QUORVANE_SIMD"), defaultWorkers());
    for (const std::string& message : settings.messages) std::fprintf(stderr, "%s\n", message.c_str());
    const PipelineOptions& options = settings.options;
    std::printf("%d workers, %s; memory target 64 MiB + 16 B x width x workers\n\n", options.threads,
                std::string(simdPathName(options.simd)).c_str());
    int failures = 0;
    for (const auto& [c, size] : {std::pair{kCases[0], 16384}, std::pair{kCases[2], 8192}}) {
        const int side = quick ? size / 4 : size;
        const bool same = posterIsTheSavedPicture(c, side, directory);
        std::printf("%s %d x %d: the square poster %s the saved picture\n", c.view, side, side,
                    same ? "is byte for byte" : "DIFFERS FROM");
        failures += !same;
    }
    std::printf("\n");
    std::printf("%-9s %-13s %-4s %9s %10s %10s %11s %10s %9s %7s\n", "view", "size", "file", "poster s",
                "peak MiB", "target MiB", "file MB", "counts s", "passes/s", "ratio");
    std::vector<double> seconds;
    for (const Case& c : kCases) {
        const int width = quick ? c.width / 4 : c.width, height = quick ? c.height / 4 : c.height;
        const std::string path = directory + "/poster" + c.extension;
        Run run;
        uintmax_t bytes = 0;
        double counts = 0;
        int64_t passes = 0;
        for (int k = 0; k < repeat; ++k) {
            const Run once = runPoster(c, width, height, path);
            std::error_code error;
            bytes = fs::file_size(path, error);
            fs::remove(path, error);
            if (k == 0 || once.status != 0 || once.seconds < run.seconds)
                run = {once.seconds, std::max(run.peakKiB, once.peakKiB), once.status};
            else
                run.peakKiB = std::max(run.peakKiB, once.peakKiB);
            const double seconds = countsOnly(c, width, height, options, passes);
            counts = k == 0 ? seconds : std::min(counts, seconds);
        }
        const double target = 64.0 + 16.0 * width * std::max(1, options.threads) / (1 << 20);
        const double peak = run.peakKiB / 1024.0;
        std::printf("%-9s %6dx%-6d %-4s %9.2f %10.1f %10.1f %11.1f %10.2f %9.3g %6.2fx%s\n", c.view,
                    width, height, c.extension + 1, run.seconds, peak, target, bytes / 1e6, counts,
                    passes / counts, run.seconds / counts,
                    run.status != 0 ? "  FAILED" : peak > target ? "  OVER TARGET" : "");
        failures += run.status != 0 || peak > target;
        seconds.push_back(run.seconds);
    }
    const double pngOverBmp = seconds.back() / seconds[seconds.size() - 2];
    std::printf("\nstart-up PNG / BMP at the largest size: %.2f (at most %.1f)%s\n", pngOverBmp,
                kMostPngOverBmp, pngOverBmp > kMostPngOverBmp ? "  TOO SLOW" : "");
    failures += pngOverBmp > kMostPngOverBmp;
    if (temporary) fs::remove_all(directory);
    return failures == 0 ? 0 : 1;
}
