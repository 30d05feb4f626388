// An independent yardstick for the program's speed: the same picture computed by code that
// shares nothing with src/engine's kernels, row pipeline or file writer.
//
//   quorvane-yardstick counts XCENTER YCENTER AMPLIFICATION SIZE
//       the counts alone, on every processor the process may run on;
//   quorvane-yardstick render XCENTER YCENTER AMPLIFICATION SIZE PATH
//       the whole saved render done the straight way: the workers count the rows and lay
//       out their file bytes (colour looked up per pixel), and the finished file is
//       written with one system call.
//
// The kernel is its own AVX2 loop written with intrinsics, four lanes per vector, no
// fused multiply-add, the map's operations in the order and grouping of the scalar loop
// (2 y as y + y, the same exact doubling), so its counts are the program's. Only the
// colour of each count is taken from the program's ramp (a table built once, not timed
// as such: the ramp is not what is being measured).
//
// Both modes print "passes P seconds S countmax M" (seconds: the work, the start of the
// process excluded; bench/yardstick.py times whole processes).
#include <immintrin.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/colour_ramp.h"

namespace {

constexpr int kCap = 32767;

struct View {
    double xstr, dx, ystr, dy;
    int size;
};

// The view a render with nothing selected draws for a typed centre and amplification: the
// base view x -2.8 .. 1.8, y -2.3 .. 2.3 shrunk by the amplification around the centre.
View viewOf(double xc, double yc, double amplification, int size) {
    const double halfWidth = (1.8 - (-2.8)) / 2, halfHeight = (2.3 - (-2.3)) / 2;
    const double xstr = xc - halfWidth / amplification, xend = xc + halfWidth / amplification;
    const double ystr = yc - halfHeight / amplification, yend = yc + halfHeight / amplification;
    return {xstr, (xend - xstr) / size, ystr, (yend - ystr) / size, size};
}

// ---- the kernel -------------------------------------------------------------------------

constexpr int kVectors = 6;  // vectors of four lanes in flight
constexpr int kLanes = 4 * kVectors;

// Counts of one row. Lanes keep their pixel and the pass they started at; the passes are
// counted once for all of them. A pass ends with one test over every vector; only then
// are the escaped lanes looked at, their counts stored and new pixels loaded.
__attribute__((target("avx2"))) void countRow(const View& v, double y0, int16_t* out) {
    alignas(32) double x[kLanes], y[kLanes], xx[kLanes], yy[kLanes];
    int pixel[kLanes];
    long start[kLanes];
    bool busy[kLanes];
    int next = 0, busyCount = 0;
    long pass = 0;
    auto load = [&](int lane) {
        if (next >= v.size) {
            busy[lane] = false;
            x[lane] = y[lane] = xx[lane] = yy[lane] = 0;  // stays near the origin's orbit
            return;
        }
        const double x0 = v.xstr + static_cast<double>(next) * v.dx;
        x[lane] = x0;
        y[lane] = y0;
        xx[lane] = x0 * x0;
        yy[lane] = y0 * y0;
        pixel[lane] = next++;
        start[lane] = pass;
        busy[lane] = true;
        ++busyCount;
    };
    for (int lane = 0; lane < kLanes; ++lane) load(lane);

    const __m256d c09 = _mm256_set1_pd(0.9), c1 = _mm256_set1_pd(1.0);
    const __m256d cx = _mm256_set1_pd(-0.7), cy = _mm256_set1_pd(0.27);
    const __m256d limit = _mm256_set1_pd(20.0);
    while (busyCount > 0) {
        long oldest = pass;
        for (int lane = 0; lane < kLanes; ++lane)
            if (busy[lane] && start[lane] < oldest) oldest = start[lane];
        const long capPass = oldest + kCap;

        __m256d X[kVectors], Y[kVectors], XX[kVectors], YY[kVectors], outside[kVectors];
        for (int k = 0; k < kVectors; ++k) {
            X[k] = _mm256_load_pd(x + 4 * k);
            Y[k] = _mm256_load_pd(y + 4 * k);
            XX[k] = _mm256_load_pd(xx + 4 * k);
            YY[k] = _mm256_load_pd(yy + 4 * k);
        }
        bool anyOut = false;
        while (pass < capPass && !anyOut) {
            __m256d any = _mm256_setzero_pd();
#pragma GCC unroll 8
            for (int k = 0; k < kVectors; ++k) {
                const __m256d a = _mm256_mul_pd(XX[k], _mm256_sub_pd(c1, _mm256_mul_pd(c09, Y[k])));
                const __m256d b = _mm256_mul_pd(YY[k], _mm256_sub_pd(c1, _mm256_mul_pd(c09, X[k])));
                const __m256d xn = _mm256_add_pd(_mm256_sub_pd(a, b), cx);
                const __m256d yn = _mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(Y[k], Y[k]), X[k]), cy);
                X[k] = xn;
                Y[k] = yn;
                XX[k] = _mm256_mul_pd(xn, xn);
                YY[k] = _mm256_mul_pd(yn, yn);
                outside[k] = _mm256_cmp_pd(_mm256_add_pd(XX[k], YY[k]), limit, _CMP_NLT_UQ);
                any = _mm256_or_pd(any, outside[k]);
            }
            ++pass;
            anyOut = !_mm256_testz_pd(any, any);
        }
        unsigned escapedLanes = 0;
        for (int k = 0; k < kVectors; ++k) {
            _mm256_store_pd(x + 4 * k, X[k]);
            _mm256_store_pd(y + 4 * k, Y[k]);
            _mm256_store_pd(xx + 4 * k, XX[k]);
            _mm256_store_pd(yy + 4 * k, YY[k]);
            if (anyOut) escapedLanes |= static_cast<unsigned>(_mm256_movemask_pd(outside[k])) << (4 * k);
        }
        for (int lane = 0; lane < kLanes; ++lane) {
            const bool escaped = (escapedLanes >> lane) & 1;
            if (!busy[lane]) {
                if (escaped) x[lane] = y[lane] = xx[lane] = yy[lane] = 0;
                continue;
            }
            const long made = pass - start[lane];
            if (!escaped && made < kCap) continue;
            out[pixel[lane]] = static_cast<int16_t>(made);
            --busyCount;
            load(lane);
        }
    }
}

// ---- the picture file -----------------------------------------------------------------

void put16(uint8_t* at, unsigned value) {
    at[0] = value & 0xff;
    at[1] = (value >> 8) & 0xff;
}
void put32(uint8_t* at, uint32_t value) {
    put16(at, value & 0xffff);
    put16(at + 2, value >> 16);
}

// A 24-bit bitmap with the 12-byte core header: file header, then rows bottom-up, blue,
// green, red per pixel, each row filled with zeros to a multiple of four bytes.
struct Bitmap {
    int size;
    size_t rowBytes;
    std::vector<uint8_t> bytes;
    explicit Bitmap(int n) : size(n), rowBytes((3 * static_cast<size_t>(n) + 3) / 4 * 4) {
        bytes.assign(26 + rowBytes * n, 0);
        uint8_t* h = bytes.data();
        h[0] = 'B';
        h[1] = 'M';
        put32(h + 2, static_cast<uint32_t>(bytes.size()));
        put32(h + 10, 26);
        put32(h + 14, 12);
        put16(h + 18, n);
        put16(h + 20, n);
        put16(h + 22, 1);
        put16(h + 24, 24);
    }
    // Picture row `row` (0 at the top) is stored (size - 1 - row) rows after the header.
    uint8_t* row(int row) { return bytes.data() + 26 + rowBytes * (size - 1 - row); }
};

// ---- the run ----------------------------------------------------------------------------

int processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

struct Totals {
    long passes = 0;
    int countmax = 0;
};

// Every row on every processor, rows taken one at a time as workers come free. With a
// bitmap, each worker also lays out the file bytes of its rows.
Totals run(const View& view, Bitmap* bitmap) {
    std::vector<int16_t> counts(static_cast<size_t>(view.size) * view.size);
    std::vector<uint32_t> colours;
    if (bitmap) {
        const quorvane::ColourTable table(quorvane::SETTABLES());
        colours.resize(kCap + 1);
        for (int c = 1; c <= kCap; ++c) colours[c] = table[static_cast<int16_t>(c)];
    }
    std::atomic<int> nextRow{0};
    auto work = [&] {
        for (int row; (row = nextRow.fetch_add(1, std::memory_order_relaxed)) < view.size;) {
            int16_t* out = counts.data() + static_cast<size_t>(row) * view.size;
            countRow(view, view.ystr + static_cast<double>(row) * view.dy, out);
            if (!bitmap) continue;
            uint8_t* at = bitmap->row(row);
            for (int c = 0; c < view.size; ++c, at += 3) {
                const uint32_t colour = colours[out[c]];
                at[0] = (colour >> 16) & 0xff;  // blue
                at[1] = (colour >> 8) & 0xff;   // green
                at[2] = colour & 0xff;          // red
            }
        }
    };
    std::vector<std::thread> workers;
    for (int i = 1; i < processors(); ++i) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
    Totals totals;
    for (int16_t count : counts) {
        totals.passes += count;
        if (count > totals.countmax) totals.countmax = count;
    }
    return totals;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (!((mode == "counts" && argc == 6) || (mode == "render" && argc == 7))) {
        std::fprintf(stderr,
                     "usage: quorvane-yardstick counts XCENTER YCENTER AMPLIFICATION SIZE\n"
                     "       quorvane-yardstick render XCENTER YCENTER AMPLIFICATION SIZE PATH\n");
        return 2;
    }
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2")) {
        std::fprintf(stderr, "quorvane-yardstick: this processor has no AVX2\n");
        return 2;
    }
    const int size = std::atoi(argv[5]);
    if (size < 1 || size > 32767) {
        std::fprintf(stderr, "quorvane-yardstick: SIZE must be 1 to 32767\n");
        return 2;
    }
    const View view = viewOf(std::strtod(argv[2], nullptr), std::strtod(argv[3], nullptr),
                             std::strtod(argv[4], nullptr), size);
    const auto start = std::chrono::steady_clock::now();
    Totals totals;
    if (mode == "counts") {
        totals = run(view, nullptr);
    } else {
        Bitmap bitmap(size);
        totals = run(view, &bitmap);
        FILE* file = std::fopen(argv[6], "wb");
        if (!file || std::fwrite(bitmap.bytes.data(), 1, bitmap.bytes.size(), file) != bitmap.bytes.size() ||
            std::fclose(file) != 0) {
            std::fprintf(stderr, "quorvane-yardstick: cannot write %s\n", argv[6]);
            return 1;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("passes %ld seconds %.6f countmax %d\n", totals.passes, seconds, totals.countmax);
    return 0;
}
