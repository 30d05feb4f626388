// The work of a saved render done the plain way, for bench/whole_program.sh to time the
// program against:
//
//   quorvane-reference file XCENTER YCENTER AMPLIFICATION SIZE PATH
//       one thread, the scalar loop (escapeCount) for every pixel, GETcolour and a point on
//       an in-memory display for every pixel, and the picture file written one 16-bit word
//       at a time at its byte position, as the picture file writer is described;
//   quorvane-reference kernel XCENTER YCENTER AMPLIFICATION SIZE
//       the counts alone, through the row pipeline on all cores (QUORVANE_THREADS and
//       QUORVANE_SIMD apply), no colour, no display, no file.
//
// Both print "passes P seconds S" (passes: the sum of all counts; seconds: wall time of
// the work, the start of the process excluded).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/colour_ramp.h"
#include "engine/iteration.h"
#include "engine/row_pipeline.h"
#include "engine/state.h"
#include "engine/surface.h"
#include "engine/text_forms.h"
#include "export/bitmap.h"
#include "support/word_writer.h"
#include "views.h"

namespace {

using namespace quorvane;

// A file written at 1-based byte positions, one value per call, as the writer describes it.
// With `perWrite` every value is its own positioned write to the system, as a direct
// port of the writer does; otherwise the values go through stdio's buffer.
class PositionedFile {
public:
    PositionedFile(const std::string& path, bool perWrite) : perWrite_(perWrite) {
        if (perWrite_)
            fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        else
            file_ = std::fopen(path.c_str(), "wb");
    }
    ~PositionedFile() { close(); }
    bool isOpen() const { return file_ != nullptr || fd_ >= 0; }
    void put(int64_t pos, int32_t value, int bytes) {
        unsigned char b[4];
        for (int i = 0; i < bytes; ++i) b[i] = static_cast<unsigned char>(static_cast<uint32_t>(value) >> (8 * i));
        if (perWrite_) {
            ok_ = ok_ && ::pwrite(fd_, b, bytes, pos - 1) == bytes;
            return;
        }
        if (pos - 1 != at_) std::fseek(file_, static_cast<long>(pos - 1), SEEK_SET);
        ok_ = ok_ && std::fwrite(b, 1, bytes, file_) == static_cast<size_t>(bytes);
        at_ = pos - 1 + bytes;
    }
    bool close() {
        if (file_) ok_ = std::fclose(file_) == 0 && ok_;
        if (fd_ >= 0) ok_ = ::close(fd_) == 0 && ok_;
        file_ = nullptr;
        fd_ = -1;
        return ok_;
    }

private:
    bool perWrite_;
    std::FILE* file_ = nullptr;
    int fd_ = -1;
    int64_t at_ = 0;  // offset the next write of the stream goes to
    bool ok_ = true;
};

// The file's header and words, each put at its own byte position as the per-pixel
// program writes them.
struct Writer {
    PositionedFile& file;
    int wmod4;
    int64_t pos = 1;

    void operator()(int32_t first, int32_t second) {
        file.put(pos, first + 256 * second, 2);
        pos += 2;
    }
    void header(int width, int height) {
        const int32_t size = height * (3 * width + wmod4) + 26;
        const int32_t values[13] = {19778, size % 65536, size / 65536, 0, 0, 26, 0, 12, 0,
                                    width, height, 1, 24};
        for (int32_t value : values) {
            file.put(pos, value, 4);
            pos += 2;
        }
    }
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int savedRender(const ScanPlan& plan, int size, const std::string& path, bool perWrite) {
    const auto start = std::chrono::steady_clock::now();
    const Palette palette = SETTABLES();
    Surface surface;
    surface.setScale(static_cast<float>(size), static_cast<float>(size));
    PositionedFile file(path, perWrite);
    if (!file.isOpen()) {
        std::fprintf(stderr, "quorvane-reference: cannot create %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return 1;
    }
    Writer fileWords{file, size % 4};
    fileWords.header(size, size);
    testing::WordWriter writer(size, std::ref(fileWords));
    int64_t passes = 0;
    int16_t countmax = 0;
    int16_t row = plan.firstRow;
    for (int drawn = 0; drawn < plan.rowCount; ++drawn) {
        const double y0 = plan.ystr1 + static_cast<double>(row) * plan.dy;
        for (int column = 0; column < plan.columns; ++column) {
            const int16_t counter =
                escapeCount(plan.xstr1 + static_cast<double>(column) * plan.dx, y0);
            const RampColour pixel = GETcolour(palette, counter);
            if (counter > countmax) countmax = counter;
            surface.PSet(static_cast<float>(column), static_cast<float>(row), pixel.colour);
            writer.BinaryFile(pixel.rgbval, column == plan.columns - 1);
            passes += counter;
        }
        row = static_cast<int16_t>(row + plan.step);
    }
    if (!file.close()) {
        std::fprintf(stderr, "quorvane-reference: writing %s failed\n", path.c_str());
        return 1;
    }
    std::printf("passes %lld seconds %.6f countmax %d\n", static_cast<long long>(passes),
                secondsSince(start), countmax);
    return 0;
}

// The per-pixel work alone: the counts are computed first and not timed; then the pixels
// are coloured, drawn into a display surface and stored as the file's bytes, a row at a
// time, and the file written.
int colourAndWrite(const ScanPlan& plan, int size, const std::string& path) {
    std::vector<int16_t> counts(static_cast<size_t>(plan.rowCount) * plan.columns);
    {
        RowPipeline pipeline(plan, defaultPipelineOptions());
        for (int row = 0; row < plan.rowCount; ++row)
            std::copy_n(pipeline.nextRow(), plan.columns, counts.data() + static_cast<size_t>(row) * plan.columns);
    }
    const auto start = std::chrono::steady_clock::now();
    const ColourTable table(SETTABLES());
    Surface surface;
    surface.setScale(static_cast<float>(size), static_cast<float>(size));
    OutputFile file;
    if (std::string reason = file.open(path); !reason.empty()) {
        std::fprintf(stderr, "quorvane-reference: cannot create %s: %s\n", path.c_str(), reason.c_str());
        return 1;
    }
    const auto header = bitmapHeader(size, size);
    std::string reason = file.write(header.data(), header.size());
    std::vector<uint32_t> colours(plan.columns);
    std::vector<uint8_t> bytes;
    int64_t passes = 0;
    int16_t row = plan.firstRow;
    for (int drawn = 0; drawn < plan.rowCount; ++drawn) {
        const int16_t* rowCounts = counts.data() + static_cast<size_t>(drawn) * plan.columns;
        uint32_t* pixels = surface.rowPixels(row);
        for (int column = 0; column < plan.columns; ++column) {
            colours[column] = table[rowCounts[column]];
            pixels[column] = colours[column] | Surface::kOpaque;
            passes += rowCounts[column];
        }
        bytes.clear();
        appendBitmapRow(bytes, colours.data(), plan.columns);
        if (reason.empty()) reason = file.write(bytes.data(), bytes.size());
        row = static_cast<int16_t>(row + plan.step);
    }
    if (reason.empty()) reason = file.close();
    if (!reason.empty()) {
        std::fprintf(stderr, "quorvane-reference: writing %s failed: %s\n", path.c_str(), reason.c_str());
        return 1;
    }
    std::printf("passes %lld seconds %.6f\n", static_cast<long long>(passes), secondsSince(start));
    return 0;
}

// The counts alone on every processor: one worker each, unless QUORVANE_THREADS says.
int countsOnly(const ScanPlan& plan) {
    const auto start = std::chrono::steady_clock::now();
    PipelineOptions options =
        settingsFrom(std::getenv("QUORVANE_THREADS"), std::getenv("QUORVANE_SIMD"),
                     static_cast<int>(std::thread::hardware_concurrency()))
            .options;
    RowPipeline pipeline(plan, options);
    int64_t passes = 0;
    int16_t countmax = 0;
    for (int row = 0; row < plan.rowCount; ++row) {
        const int16_t* counts = pipeline.nextRow();
        for (int column = 0; column < plan.columns; ++column) {
            passes += counts[column];
            if (counts[column] > countmax) countmax = counts[column];
        }
    }
    std::printf("passes %lld seconds %.6f countmax %d\n", static_cast<long long>(passes),
                secondsSince(start), countmax);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool writes = mode == "file" || mode == "file-per-write" || mode == "colour-write";
    if (!(writes && argc == 7) && !(mode == "kernel" && argc == 6)) {
        std::fprintf(stderr,
                     "usage: quorvane-reference file|file-per-write|colour-write XCENTER YCENTER "
                     "AMPLIFICATION SIZE PATH\n"
                     "       quorvane-reference kernel XCENTER YCENTER AMPLIFICATION SIZE\n");
        return 2;
    }
    const double size = readNumber(argv[5]);
    if (!(size >= 1 && size <= 16384) || size != static_cast<int>(size)) {
        std::fprintf(stderr, "quorvane-reference: size %s refused: a whole number from 1 to 16384\n",
                     argv[5]);
        return 2;
    }
    const int whole = static_cast<int>(size);
    const ScanPlan plan = quorvane::bench::planOf(argv[2], argv[3], argv[4], whole, writes);
    if (mode == "kernel") return countsOnly(plan);
    if (mode == "colour-write") return colourAndWrite(plan, whole, argv[6]);
    return savedRender(plan, whole, argv[6], mode == "file-per-write");
}
