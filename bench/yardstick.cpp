// An independent yardstick for the program's speed: the same picture computed by code that
// shares nothing with src/engine's kernels, row pipeline or file writer.
//
//   quorvane-yardstick [--path P] counts XCENTER YCENTER AMPLIFICATION SIZE
//       the counts alone, on every processor the process may run on;
//   quorvane-yardstick [--path P] render XCENTER YCENTER AMPLIFICATION SIZE FILE
//       the whole saved render done the straight way: the workers count the rows and lay
//       out their file bytes (colour looked up per pixel), and the finished file is
//       written with one system call;
//   quorvane-yardstick [--path P] peak
//       this core's clock and arithmetic peak for the path's vector width, measured
//       (machine_peak.h).
//
// P names the instruction set, as QUORVANE_SIMD does for the program: off (one double at
// a time), avx2 or avx512; by default the widest this processor has. Each kernel is
// written here with intrinsics, apart from the program's: no fused multiply-add, the map's
// operations in the order and grouping of the scalar loop (2 y as y + y, the same exact
// doubling), so its counts are the program's. The AVX-512 kernel tests escape after every
// second pass only (escape is absorbing for this map: a point out is out again after the
// next pass) and keeps the first pass's squares to tell at which of the two a lane left.
// Only the colour of each count is taken from the program's ramp (a table built once, not
// timed as such: the ramp is not what is being measured).
//
// counts and render print "passes P seconds S countmax M path NAME" (seconds: the work,
// the start of the process excluded; bench/yardstick.py times whole processes); peak
// prints "hertz H lanes L multiplies M additions A peak P" (P passes per second).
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
#include "machine_peak.h"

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

// ---- the kernels -----------------------------------------------------------------------

// The lanes of a vector kernel: each keeps its pixel and the pass it started at; the passes
// are counted once for all of them. A lane with no pixel left follows the origin's orbit,
// which stays inside.
template <int kLanes, int kAlign>
struct RowLanes {
    alignas(kAlign) double x[kLanes], y[kLanes], xx[kLanes], yy[kLanes];
    int pixel[kLanes];
    long start[kLanes];
    bool busy[kLanes];
    int next = 0, busyCount = 0;
    long pass = 0;
    const View& v;
    double y0;
    int16_t* out;

    RowLanes(const View& view, double row, int16_t* counts) : v(view), y0(row), out(counts) {
        for (int lane = 0; lane < kLanes; ++lane) load(lane);
    }
    void park(int lane) { x[lane] = y[lane] = xx[lane] = yy[lane] = 0; }
    void load(int lane) {
        if (next >= v.size) {
            busy[lane] = false;
            park(lane);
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
    }
    // The pass at which the oldest busy lane reaches the cap: looked for again only when a
    // lane that started with the oldest is done.
    long oldest = -1;
    long capPass() {
        if (oldest < 0) {
            oldest = pass;
            for (int lane = 0; lane < kLanes; ++lane)
                if (busy[lane] && start[lane] < oldest) oldest = start[lane];
        }
        return oldest + kCap;
    }
    // After a run of passes: the lanes of `escaped` (and, at the cap, those that reached
    // it) store their counts, one fewer for the lanes of `early`, and take new pixels.
    void settle(uint64_t escaped, uint64_t early, bool atCap) {
        if (atCap)
            for (int lane = 0; lane < kLanes; ++lane)
                if (busy[lane] && pass - start[lane] >= kCap) escaped |= uint64_t{1} << lane;
        for (; escaped != 0; escaped &= escaped - 1) {
            const int lane = __builtin_ctzll(escaped);
            if (!busy[lane]) {
                park(lane);
                continue;
            }
            if (start[lane] == oldest) oldest = -1;
            long made = pass - start[lane];
            if ((early >> lane) & 1) --made;
            out[pixel[lane]] = static_cast<int16_t>(made < kCap ? made : kCap);
            --busyCount;
            load(lane);
        }
    }
};

constexpr int kVectors = 6;  // vectors of four lanes in flight
constexpr int kLanes = 4 * kVectors;

// Counts of one row. A pass ends with one test over every vector; only then are the
// escaped lanes looked at, their counts stored and new pixels loaded.
__attribute__((target("avx2"))) void countRow(const View& v, double y0, int16_t* out) {
    RowLanes<kLanes, 32> lanes(v, y0, out);
    double *x = lanes.x, *y = lanes.y, *xx = lanes.xx, *yy = lanes.yy;
    long& pass = lanes.pass;
    const __m256d c09 = _mm256_set1_pd(0.9), c1 = _mm256_set1_pd(1.0);
    const __m256d cx = _mm256_set1_pd(-0.7), cy = _mm256_set1_pd(0.27);
    const __m256d limit = _mm256_set1_pd(20.0);
    while (lanes.busyCount > 0) {
        const long capPass = lanes.capPass();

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
        uint64_t escapedLanes = 0;
        for (int k = 0; k < kVectors; ++k) {
            _mm256_store_pd(x + 4 * k, X[k]);
            _mm256_store_pd(y + 4 * k, Y[k]);
            _mm256_store_pd(xx + 4 * k, XX[k]);
            _mm256_store_pd(yy + 4 * k, YY[k]);
            if (anyOut) escapedLanes |= static_cast<uint64_t>(_mm256_movemask_pd(outside[k])) << (4 * k);
        }
        lanes.settle(escapedLanes, 0, pass >= capPass);
    }
}

// The same counts one pixel at a time.
void countRowScalar(const View& v, double y0, int16_t* out) {
    for (int c = 0; c < v.size; ++c) {
        double x = v.xstr + static_cast<double>(c) * v.dx, y = y0;
        double xx = x * x, yy = y * y;
        int n = 0;
        do {
            const double xn = ((xx * (1.0 - (0.9 * y))) - (yy * (1.0 - (0.9 * x)))) + -0.7;
            y = ((y + y) * x) + 0.27;
            x = xn;
            xx = x * x;
            yy = y * y;
            ++n;
        } while ((xx + yy) < 20.0 && n < kCap);
        out[c] = static_cast<int16_t>(n);
    }
}

// One pass of eight lanes.
__attribute__((target("avx512f,avx512dq"), always_inline)) inline void step512(
    __m512d& x, __m512d& y, __m512d& xx, __m512d& yy) {
    const __m512d one = _mm512_set1_pd(1.0), cross = _mm512_set1_pd(0.9);
    const __m512d a = _mm512_mul_pd(xx, _mm512_sub_pd(one, _mm512_mul_pd(cross, y)));
    const __m512d b = _mm512_mul_pd(yy, _mm512_sub_pd(one, _mm512_mul_pd(cross, x)));
    const __m512d xn = _mm512_add_pd(_mm512_sub_pd(a, b), _mm512_set1_pd(-0.7));
    const __m512d yn = _mm512_add_pd(_mm512_mul_pd(_mm512_add_pd(y, y), x), _mm512_set1_pd(0.27));
    x = xn;
    y = yn;
    xx = _mm512_mul_pd(xn, xn);
    yy = _mm512_mul_pd(yn, yn);
}

constexpr int kVectors8 = 5;  // vectors of eight lanes in flight
constexpr int kLanes8 = 8 * kVectors8;

// Eight lanes a vector, passes in pairs: one pass, a second, then one test over every
// vector of the second pass's x² + y². When some lane is out, the first pass's squares
// (still in registers) tell whether it was out already after the first; its count is then
// one less. The pairs stop at the pair that holds the oldest lane's cap; a lane that has
// not left by then counts the cap (it cannot have left before the pair, and the pair's
// passes are the cap's and one beyond it). Lanes start on pair boundaries only.
__attribute__((target("avx512f,avx512dq"))) void countRow512(const View& v, double y0, int16_t* out) {
    RowLanes<kLanes8, 64> lanes(v, y0, out);
    double *x = lanes.x, *y = lanes.y, *xx = lanes.xx, *yy = lanes.yy;
    long& pass = lanes.pass;
    const __m512d limit = _mm512_set1_pd(20.0);
    while (lanes.busyCount > 0) {
        const long capPass = lanes.capPass();
        __m512d X[kVectors8], Y[kVectors8], XX[kVectors8], YY[kVectors8];
        __m512d firstXX[kVectors8], firstYY[kVectors8];
        __mmask8 outAfterSecond[kVectors8] = {}, outAfterFirst[kVectors8] = {};
        for (int k = 0; k < kVectors8; ++k) {
            X[k] = _mm512_load_pd(x + 8 * k);
            Y[k] = _mm512_load_pd(y + 8 * k);
            XX[k] = _mm512_load_pd(xx + 8 * k);
            YY[k] = _mm512_load_pd(yy + 8 * k);
        }
        bool anyOut = false;
        while (pass < capPass && !anyOut) {
#pragma GCC unroll 8
            for (int k = 0; k < kVectors8; ++k) {
                step512(X[k], Y[k], XX[k], YY[k]);
                firstXX[k] = XX[k];
                firstYY[k] = YY[k];
            }
            unsigned any = 0;
#pragma GCC unroll 8
            for (int k = 0; k < kVectors8; ++k) {
                step512(X[k], Y[k], XX[k], YY[k]);
                outAfterSecond[k] =
                    _mm512_cmp_pd_mask(_mm512_add_pd(XX[k], YY[k]), limit, _CMP_NLT_UQ);
                any |= outAfterSecond[k];
            }
            pass += 2;
            anyOut = any != 0;
        }
        uint64_t outLanes = 0, firstLanes = 0;
        for (int k = 0; k < kVectors8; ++k) {
            _mm512_store_pd(x + 8 * k, X[k]);
            _mm512_store_pd(y + 8 * k, Y[k]);
            _mm512_store_pd(xx + 8 * k, XX[k]);
            _mm512_store_pd(yy + 8 * k, YY[k]);
            if (!anyOut) continue;
            outAfterFirst[k] = _mm512_cmp_pd_mask(_mm512_add_pd(firstXX[k], firstYY[k]), limit,
                                                  _CMP_NLT_UQ);
            outLanes |= static_cast<uint64_t>(outAfterSecond[k]) << (8 * k);
            firstLanes |= static_cast<uint64_t>(outAfterFirst[k]) << (8 * k);
        }
        lanes.settle(outLanes, firstLanes, pass >= capPass);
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

struct Totals {
    long passes = 0;
    int countmax = 0;
};

using RowKernel = void (*)(const View&, double, int16_t*);

// Starts a worker for each processor the process may run on but one (the calling thread
// is the last). Each begins on a processor of its own and then gets the whole set back:
// left to the system, the threads of a short render often start stacked on fewer
// processors than there are and only spread out later.
template <typename Work>
void onEveryProcessor(Work work) {
    cpu_set_t all;
    CPU_ZERO(&all);
    if (sched_getaffinity(0, sizeof all, &all) != 0) {
        work();
        return;
    }
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) cpus.push_back(cpu);
    const auto spread = [&](int cpu) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);  // this thread only
        sched_setaffinity(0, sizeof all, &all);
    };
    std::vector<std::thread> workers;
    for (size_t i = 1; i < cpus.size(); ++i)
        workers.emplace_back([&, cpu = cpus[i]] {
            spread(cpu);
            work();
        });
    if (!cpus.empty()) spread(cpus[0]);
    work();
    for (std::thread& worker : workers) worker.join();
}

// Every row on every processor, rows taken one at a time as workers come free. With a
// bitmap, each worker also lays out the file bytes of its rows.
Totals run(RowKernel countRow, const View& view, Bitmap* bitmap) {
    std::vector<int16_t> counts(static_cast<size_t>(view.size) * view.size);
    std::vector<uint32_t> colours;
    if (bitmap) {
        const quorvane::ColourTable table(quorvane::SETTABLES());
        colours.resize(kCap + 1);
        for (int c = 1; c <= kCap; ++c) colours[c] = table[static_cast<int16_t>(c)];
    }
    std::atomic<int> nextRow{0};
    onEveryProcessor([&] {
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
    });
    Totals totals;
    for (int16_t count : counts) {
        totals.passes += count;
        if (count > totals.countmax) totals.countmax = count;
    }
    return totals;
}

struct Path {
    const char* name;
    RowKernel kernel;
    int lanes;
    bool available;
};

}  // namespace

int main(int argc, char** argv) {
    __builtin_cpu_init();
    const Path paths[] = {
        {"avx512", countRow512, 8,
         __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512dq") != 0},
        {"avx2", countRow, 4, __builtin_cpu_supports("avx2") != 0},
        {"off", countRowScalar, 1, true},
    };
    const Path* path = nullptr;
    int first = 1;
    if (argc > 2 && std::string(argv[1]) == "--path") {
        for (const Path& p : paths)
            if (argv[2] == std::string(p.name)) path = &p;
        if (!path) {
            std::fprintf(stderr, "quorvane-yardstick: the paths are avx512, avx2 and off\n");
            return 2;
        }
        if (!path->available) {
            std::fprintf(stderr, "quorvane-yardstick: this processor cannot run %s\n", path->name);
            return 2;
        }
        first = 3;
    } else {
        for (const Path& p : paths)
            if (!path && p.available) path = &p;
    }
    const std::string mode = argc > first ? argv[first] : "";
    const int args = argc - first;
    if (mode == "peak" && args == 1) {
        const quorvane::bench::CorePeak peak = quorvane::bench::measureCorePeak(path->lanes);
        std::printf("hertz %.0f lanes %d multiplies %.3f additions %.3f peak %.0f path %s\n",
                    peak.hertz, peak.lanes, peak.multiplies, peak.additions,
                    peak.passesPerSecond(), path->name);
        return 0;
    }
    if (!((mode == "counts" && args == 5) || (mode == "render" && args == 6))) {
        std::fprintf(stderr,
                     "usage: quorvane-yardstick [--path avx512|avx2|off] counts XCENTER YCENTER "
                     "AMPLIFICATION SIZE\n"
                     "       quorvane-yardstick [--path ...] render XCENTER YCENTER "
                     "AMPLIFICATION SIZE FILE\n"
                     "       quorvane-yardstick [--path ...] peak\n");
        return 2;
    }
    char** arg = argv + first;
    const int size = std::atoi(arg[4]);
    if (size < 1 || size > 32767) {
        std::fprintf(stderr, "quorvane-yardstick: SIZE must be 1 to 32767\n");
        return 2;
    }
    const View view = viewOf(std::strtod(arg[1], nullptr), std::strtod(arg[2], nullptr),
                             std::strtod(arg[3], nullptr), size);
    const auto start = std::chrono::steady_clock::now();
    Totals totals;
    if (mode == "counts") {
        totals = run(path->kernel, view, nullptr);
    } else {
        Bitmap bitmap(size);
        totals = run(path->kernel, view, &bitmap);
        FILE* file = std::fopen(arg[5], "wb");
        if (!file || std::fwrite(bitmap.bytes.data(), 1, bitmap.bytes.size(), file) != bitmap.bytes.size() ||
            std::fclose(file) != 0) {
            std::fprintf(stderr, "quorvane-yardstick: cannot write %s\n", arg[5]);
            return 1;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("passes %ld seconds %.6f countmax %d path %s\n", totals.passes, seconds,
                totals.countmax, path->name);
    return 0;
}
