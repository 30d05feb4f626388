// An independent yardstick for the program's speed: the same picture computed by code that
// shares nothing with the program (src/engine, src/export): its own kernels, threads,
// colours and file layout.
//
//   quorvane-yardstick [--path P] counts XCENTER YCENTER AMPLIFICATION SIZE
//       the counts alone, on every processor the process may run on;
//   quorvane-yardstick [--path P] render XCENTER YCENTER AMPLIFICATION SIZE FILE
//       the whole saved render done the straight way, all at once: the workers count the
//       rows, colour them straight into the file's bytes, and the rows done from the
//       start of the file on are written as they complete, 64 KiB or more at a time;
//   quorvane-yardstick [--path P] check XCENTER YCENTER AMPLIFICATION SIZE
//       the path's count of every pixel against the one-double-at-a-time loop's;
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
//
// counts and render print "passes P seconds S countmax M path NAME" (seconds: the work,
// the start of the process excluded; bench/yardstick.py times whole processes); check
// prints "pixels N differ D"; peak prints "hertz H lanes L multiplies M additions A peak
// P" (P passes per second).
// GCC 12's _mm512_min_pd passes an undefined vector as its unused merge source, which
// -Wmaybe-uninitialized takes for a read of an unset value.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <fcntl.h>
#include <immintrin.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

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
constexpr int kStopAfter = 4;  // lanes out before the pairs stop and lanes are refilled

// Eight lanes a vector, passes in pairs: one pass, a second, then one test over every
// vector of the second pass's x² + y². When some lane is out, the first pass's squares
// (still in registers) tell whether it was out already after the first; its count is then
// one less. The pairs stop at the pair that holds the oldest lane's cap; a lane that has
// not left by then counts the cap (it cannot have left before the pair, and the pair's
// passes are the cap's and one beyond it). Lanes start on pair boundaries only.
//
// The pairs go on past a lane's escape, its pass noted, until four lanes of the forty are
// out (2 and 8 were slower on the deep view) or the cap is reached.
//
// Lanes are refilled as whole vectors, with no loop over lanes: the row's starting points
// (and columns) lie in arrays, padded past the row's end, and the lanes that are done take
// the next ones in order with one expanding load each; their columns and counts are
// packed out with one compressing store each. A lane with no pixel left (column -1) is
// left out of the escape test, so it never ends the pairs; it starts "never", so the cap
// does not wait for it.
struct Row512 {
    std::vector<double> x0, y0, column;
    Row512(const View& v, double row) {
        const size_t padded = static_cast<size_t>(v.size) + 8 * kVectors8 + 8;
        x0.assign(padded, 0.0);
        y0.assign(padded, 0.0);
        column.assign(padded, -1.0);
        for (int c = 0; c < v.size; ++c) {
            x0[c] = v.xstr + static_cast<double>(c) * v.dx;
            y0[c] = row;
            column[c] = c;
        }
    }
};

__attribute__((target("avx512f,avx512dq"))) void countRow512(const View& v, double y0row, int16_t* out) {
    const Row512 row(v, y0row);
    const __m512d limit = _mm512_set1_pd(20.0), never = _mm512_set1_pd(1e300);
    const __m512d zero = _mm512_setzero_pd();
    __m512d X[kVectors8], Y[kVectors8], XX[kVectors8], YY[kVectors8], start[kVectors8], col[kVectors8];
    __mmask8 live[kVectors8];
    long pass = 0;
    int next = 0;
    const auto refill = [&](int k, __mmask8 take) __attribute__((target("avx512f,avx512dq"))) {
        X[k] = _mm512_mask_expandloadu_pd(X[k], take, row.x0.data() + next);
        Y[k] = _mm512_mask_expandloadu_pd(Y[k], take, row.y0.data() + next);
        col[k] = _mm512_mask_expandloadu_pd(col[k], take, row.column.data() + next);
        next += __builtin_popcount(take);
        if (next > v.size) next = v.size;  // the padding holds "no pixel" from here on
        XX[k] = _mm512_mask_mul_pd(XX[k], take, X[k], X[k]);
        YY[k] = _mm512_mask_mul_pd(YY[k], take, Y[k], Y[k]);
        live[k] = _mm512_cmp_pd_mask(col[k], zero, _CMP_GE_OQ);
        const __m512d begun = _mm512_mask_blend_pd(live[k], never, _mm512_set1_pd(static_cast<double>(pass)));
        start[k] = _mm512_mask_mov_pd(start[k], take, begun);
    };
    for (int k = 0; k < kVectors8; ++k) {
        X[k] = Y[k] = XX[k] = YY[k] = zero;
        col[k] = _mm512_set1_pd(-1.0);
        start[k] = never;
        refill(k, 0xFF);
    }
    alignas(64) double doneColumn[8 * kVectors8 + 8], doneCount[8 * kVectors8 + 8];
    for (;;) {
        __m512d oldest = start[0];
        for (int k = 1; k < kVectors8; ++k) oldest = _mm512_min_pd(oldest, start[k]);
        alignas(64) double starts[8];
        _mm512_store_pd(starts, oldest);
        double least = starts[0];
        for (int l = 1; l < 8; ++l) least = starts[l] < least ? starts[l] : least;
        if (least >= 1e300) return;  // no lane has a pixel left
        const long capPass = static_cast<long>(least) + kCap + 1;

        // The run works on copies, which stay in registers (the refills reach the arrays).
        __m512d x[kVectors8], y[kVectors8], xx[kVectors8], yy[kVectors8];
        // A lane out goes on computing values nobody reads, its pass noted, until `wanted`
        // lanes are out: a stop costs a mispredicted branch and a look at every vector.
        __m512d escapedAt[kVectors8];
        __mmask8 gone[kVectors8] = {}, lanes[kVectors8];
        int liveLanes = 0;
#pragma GCC unroll 8
        for (int k = 0; k < kVectors8; ++k) {
            x[k] = X[k];
            y[k] = Y[k];
            xx[k] = XX[k];
            yy[k] = YY[k];
            escapedAt[k] = never;
            lanes[k] = live[k];
            liveLanes += __builtin_popcount(live[k]);
        }
        const int wanted = liveLanes < kStopAfter ? liveLanes : kStopAfter;
        int outCount = 0;
        long p = pass;
        while (p < capPass) {
            __m512d firstXX[kVectors8], firstYY[kVectors8];
            __mmask8 fresh[kVectors8];
#pragma GCC unroll 8
            for (int k = 0; k < kVectors8; ++k) {
                step512(x[k], y[k], xx[k], yy[k]);
                firstXX[k] = xx[k];
                firstYY[k] = yy[k];
            }
            unsigned any = 0;
#pragma GCC unroll 8
            for (int k = 0; k < kVectors8; ++k) {
                step512(x[k], y[k], xx[k], yy[k]);
                fresh[k] = _mm512_mask_cmp_pd_mask(lanes[k] & ~gone[k], _mm512_add_pd(xx[k], yy[k]),
                                                   limit, _CMP_NLT_UQ);
                any |= fresh[k];
            }
            p += 2;
            if (any == 0) continue;
            const __m512d second = _mm512_set1_pd(static_cast<double>(p));
            const __m512d firstPass = _mm512_set1_pd(static_cast<double>(p - 1));
            for (int k = 0; k < kVectors8; ++k) {
                const __mmask8 first = _mm512_cmp_pd_mask(_mm512_add_pd(firstXX[k], firstYY[k]),
                                                          limit, _CMP_NLT_UQ);
                escapedAt[k] = _mm512_mask_mov_pd(escapedAt[k], fresh[k],
                                                  _mm512_mask_blend_pd(first, second, firstPass));
                gone[k] |= fresh[k];
                outCount += __builtin_popcount(fresh[k]);
            }
            if (outCount >= wanted) break;
        }
        pass = p;
#pragma GCC unroll 8
        for (int k = 0; k < kVectors8; ++k) {
            X[k] = x[k];
            Y[k] = y[k];
            XX[k] = xx[k];
            YY[k] = yy[k];
        }
        const bool atCap = pass >= capPass;
        const __m512d passes = _mm512_set1_pd(static_cast<double>(pass));
        const __m512d cap = _mm512_set1_pd(kCap);
        int done = 0;
        for (int k = 0; k < kVectors8; ++k) {
            __mmask8 finished = gone[k];
            __m512d made = _mm512_sub_pd(_mm512_mask_blend_pd(finished, passes, escapedAt[k]), start[k]);
            if (atCap) finished |= _mm512_mask_cmp_pd_mask(live[k], made, cap, _CMP_GE_OQ);
            if (!finished) continue;
            made = _mm512_min_pd(made, cap);
            _mm512_mask_compressstoreu_pd(doneColumn + done, finished, col[k]);
            _mm512_mask_compressstoreu_pd(doneCount + done, finished, made);
            done += __builtin_popcount(finished);
            refill(k, finished);
        }
        for (int i = 0; i < done; ++i)
            out[static_cast<int>(doneColumn[i])] = static_cast<int16_t>(doneCount[i]);
    }
}

// ---- the colours ----------------------------------------------------------------------

// The stored blue, green and red of every count, worked out here from the ramp's
// definition: the count less one, damped by exp(-d / 280), picks one of 30 levels (five
// damped counts apart; levels 15 to 29 repeat 0 to 14, the level past 29 is black) and
// each channel runs linearly from its level towards the next, rounded to the nearest
// whole number, halves to even.
struct Palette {
    uint8_t bgr[kCap + 1][4] = {};  // blue, green, red and a spare byte per count

    static double level(int channel, int level) {
        static const double kLevels[15][3] = {
            {0, 0, 0}, {1, .5, .5}, {0, 1, 1},  {.5, 0, .5}, {1, 1, 0},   {0, .5, .5}, {1, 0, 1}, {.5, 1, .5},
            {1, 0, 0}, {.5, .5, 1}, {0, 1, 0},  {1, .5, .5}, {0, 0, 1},   {.5, .5, 0}, {1, 1, 1},
        };
        return level >= 30 ? 0 : kLevels[level % 15][channel];
    }

    Palette() {
        for (int n = 1; n <= kCap; ++n) {
            double d = n - 1;
            d = d * std::exp(-d / 280);
            // Past count 281 the damped count only falls; once it is below 1/51 the first
            // level's step (at most 255 d / 5) rounds down to 0 in every channel: every
            // count from there on is black, as the table starts.
            if (n > 281 && d < 1.0 / 51) break;
            int lvl = static_cast<int>(std::floor(d / 5));
            double frac = d - lvl * 5;
            if (lvl > 28) lvl = 29, frac = 1;
            for (int channel = 0; channel < 3; ++channel) {
                const double low = level(channel, lvl), high = level(channel, lvl + 1);
                const double value = low * 255 + std::floor(((high - low) * 255) * frac / 5);
                bgr[n][2 - channel] = static_cast<uint8_t>(std::nearbyint(value));
            }
        }
    }
};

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
// green, red per pixel, each row filled with zeros to a multiple of four bytes. The whole
// file is laid out in memory, its rows by the workers that count them; the rows done in
// file order from the start are written out as they complete, some 64 KiB at a time, by
// whichever worker finds the writer free, so that the writing overlaps the counting.
class Bitmap {
public:
    Bitmap(int n, int descriptor)
        : size_(n), rowBytes_((3 * static_cast<size_t>(n) + 3) / 4 * 4), fd_(descriptor),
          bytes_(26 + rowBytes_ * n), done_(n) {
        uint8_t* h = bytes_.data();
        h[0] = 'B';
        h[1] = 'M';
        put32(h + 2, static_cast<uint32_t>(bytes_.size()));
        put32(h + 6, 0);
        put32(h + 10, 26);
        put32(h + 14, 12);
        put16(h + 18, n);
        put16(h + 20, n);
        put16(h + 22, 1);
        put16(h + 24, 24);
        for (auto& flag : done_) flag.store(false, std::memory_order_relaxed);
    }
    // The bytes of file row `fileRow` (picture row size - 1 - fileRow).
    uint8_t* fileRow(int fileRow) { return bytes_.data() + 26 + rowBytes_ * fileRow; }
    size_t rowBytes() const { return rowBytes_; }
    // File row `fileRow` is laid out: what is whole from the last write on goes out when it
    // is 64 KiB or more (or all there is), unless another worker is writing.
    void rowDone(int fileRow) {
        done_[fileRow].store(true, std::memory_order_release);
        std::unique_lock<std::mutex> lock(writer_, std::try_to_lock);
        if (lock.owns_lock()) writeWhole(false);
    }
    // After the last row: everything not yet written.
    bool finish() {
        std::lock_guard<std::mutex> lock(writer_);
        writeWhole(true);
        return ok_ && written_ == bytes_.size();
    }

private:
    void writeWhole(bool all) {
        while (whole_ < size_ && done_[whole_].load(std::memory_order_acquire)) ++whole_;
        const size_t end = whole_ == size_ ? bytes_.size() : 26 + rowBytes_ * whole_;
        if (end - written_ < (64u << 10) && !(all || whole_ == size_)) return;
        while (ok_ && written_ < end) {
            const ssize_t n = ::write(fd_, bytes_.data() + written_, end - written_);
            if (n <= 0) ok_ = false;
            else written_ += static_cast<size_t>(n);
        }
    }

    int size_;
    size_t rowBytes_;
    int fd_;
    std::vector<uint8_t> bytes_;
    std::vector<std::atomic<bool>> done_;
    std::mutex writer_;
    int whole_ = 0;        // file rows done from the start on
    size_t written_ = 0;   // bytes written so far
    bool ok_ = true;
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

// Every row on every processor, rows taken one at a time as workers come free, in file
// order (bottom row first). Each worker keeps its passes and highest count; with a bitmap
// it also colours its rows straight into their file bytes.
Totals run(RowKernel countRow, const View& view, Bitmap* bitmap, const Palette* palette) {
    std::atomic<int> nextRow{0};
    std::mutex totalsLock;
    Totals totals;
    onEveryProcessor([&] {
        std::vector<int16_t> counts(view.size);
        Totals mine;
        for (int fileRow; (fileRow = nextRow.fetch_add(1, std::memory_order_relaxed)) < view.size;) {
            const int row = view.size - 1 - fileRow;
            countRow(view, view.ystr + static_cast<double>(row) * view.dy, counts.data());
            for (int16_t count : counts) {
                mine.passes += count;
                mine.countmax = count > mine.countmax ? count : mine.countmax;
            }
            if (!bitmap) continue;
            uint8_t* at = bitmap->fileRow(fileRow);
            // Four bytes a pixel, the fourth overwritten by the next pixel; three for the last.
            for (int c = 0; c + 1 < view.size; ++c, at += 3) std::memcpy(at, palette->bgr[counts[c]], 4);
            std::memcpy(at, palette->bgr[counts[view.size - 1]], 3);
            bitmap->rowDone(fileRow);
        }
        std::lock_guard<std::mutex> lock(totalsLock);
        totals.passes += mine.passes;
        totals.countmax = mine.countmax > totals.countmax ? mine.countmax : totals.countmax;
    });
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
    if (!((mode == "counts" && args == 5) || (mode == "check" && args == 5) ||
          (mode == "render" && args == 6))) {
        std::fprintf(stderr,
                     "usage: quorvane-yardstick [--path avx512|avx2|off] counts XCENTER YCENTER "
                     "AMPLIFICATION SIZE\n"
                     "       quorvane-yardstick [--path ...] render XCENTER YCENTER "
                     "AMPLIFICATION SIZE FILE\n"
                     "       quorvane-yardstick [--path ...] check XCENTER YCENTER AMPLIFICATION SIZE\n"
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
    if (mode == "check") {
        std::vector<int16_t> mine(size), plain(size);
        long differ = 0;
        for (int row = 0; row < size; ++row) {
            const double y0 = view.ystr + static_cast<double>(row) * view.dy;
            path->kernel(view, y0, mine.data());
            countRowScalar(view, y0, plain.data());
            for (int c = 0; c < size; ++c) differ += mine[c] != plain[c];
        }
        std::printf("pixels %ld differ %ld path %s\n", static_cast<long>(size) * size, differ, path->name);
        return differ == 0 ? 0 : 1;
    }
    const auto start = std::chrono::steady_clock::now();
    Totals totals;
    if (mode == "counts") {
        totals = run(path->kernel, view, nullptr, nullptr);
    } else {
        const int fd = ::open(arg[5], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) {
            std::fprintf(stderr, "quorvane-yardstick: cannot open %s\n", arg[5]);
            return 1;
        }
        const Palette palette;
        Bitmap bitmap(size, fd);
        totals = run(path->kernel, view, &bitmap, &palette);
        if (!bitmap.finish() || ::close(fd) != 0) {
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
