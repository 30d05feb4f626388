#pragma once
// The arithmetic peak of this core for the map, measured rather than looked up, so that the
// kernel benchmark can print its speed as a fraction of what the processor allows.
//
// One pass of the map is 7 multiplies (0.9 y, 0.9 x, x² (1 - 0.9 y), y² (1 - 0.9 x),
// (y + y) x, and the two squares of the new point) and 7 additions or subtractions
// (1 - 0.9 y, 1 - 0.9 x, the difference, + (-0.7), y + y, + 0.27, x² + y²); the escape
// comparison comes on top. A core with M multiplies and A additions of W-lane vectors per
// cycle can make at most W · min(M, A) / 7 passes per cycle. M and A are measured here
// with independent chains of vector multiplies and of vector additions of each width, the
// cycle from a chain of dependent integer additions (one per cycle on every x86 core of
// the last decade): on a Zen-class core one expects 2 multiply and 2 add pipes, so M = A =
// 2 at every width the pipes are built for (256 bits on Zen 2 to 4, 512 on Zen 5 server
// cores; a 512-bit vector on 256-bit pipes counts as half an operation a cycle).

#include <time.h>

#include <chrono>
#include <cstdint>

namespace quorvane::bench {

struct CorePeak {
    double hertz = 0;        // cycles per second of this core, 0 where not measured
    double multiplies = 0;   // vector multiplies per cycle at the path's width
    double additions = 0;    // vector additions per cycle at the path's width
    int lanes = 1;           // doubles per vector
    // Passes of the map per second at the arithmetic peak.
    double passesPerSecond() const {
        const double ops = multiplies < additions ? multiplies : additions;
        return hertz * lanes * ops / 7;
    }
};

#if defined(__x86_64__)
namespace peak_detail {

// The shortest of three timings of work(rounds), after a first run that brings the core up
// to speed (its clock may rise only after a while under load).
inline double secondsOf(void (*work)(long), long rounds) {
    double best = 0;
    for (int run = 0; run < 4; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work(rounds);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (run == 1 || (run > 1 && seconds < best)) best = seconds;
    }
    return best;
}

// Four dependent integer additions a round.
inline void integerChain(long rounds) {
    uint64_t x = 0;
    for (long i = 0; i < rounds; ++i)
        asm volatile("add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0" : "+r"(x));
}

// Eight independent operations a round, on registers 1-8 from register 0.
#define QUORVANE_EIGHT(op, reg)                                                              \
    asm volatile(op " %%" reg "0, %%" reg "0, %%" reg "1\n\t" op " %%" reg "0, %%" reg      \
                    "0, %%" reg "2\n\t" op " %%" reg "0, %%" reg "0, %%" reg "3\n\t" op     \
                    " %%" reg "0, %%" reg "0, %%" reg "4\n\t" op " %%" reg "0, %%" reg      \
                    "0, %%" reg "5\n\t" op " %%" reg "0, %%" reg "0, %%" reg "6\n\t" op     \
                    " %%" reg "0, %%" reg "0, %%" reg "7\n\t" op " %%" reg "0, %%" reg      \
                    "0, %%" reg "8" ::                                                       \
                        : "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8")
__attribute__((target("avx"))) inline void mul1(long n) { for (long i = 0; i < n; ++i) QUORVANE_EIGHT("vmulsd", "xmm"); }
__attribute__((target("avx"))) inline void add1(long n) { for (long i = 0; i < n; ++i) QUORVANE_EIGHT("vaddsd", "xmm"); }
__attribute__((target("avx"))) inline void mul2(long n) { for (long i = 0; i < n; ++i) QUORVANE_EIGHT("vmulpd", "xmm"); }
__attribute__((target("avx"))) inline void add2(long n) { for (long i = 0; i < n; ++i) QUORVANE_EIGHT("vaddpd", "xmm"); }
__attribute__((target("avx"))) inline void mul4(long n) { for (long i = 0; i < n; ++i) QUORVANE_EIGHT("vmulpd", "ymm"); }
__attribute__((target("avx"))) inline void add4(long n) { for (long i = 0; i < n; ++i) QUORVANE_EIGHT("vaddpd", "ymm"); }
__attribute__((target("avx512f"))) inline void mul8(long n) { for (long i = 0; i < n; ++i) QUORVANE_EIGHT("vmulpd", "zmm"); }
__attribute__((target("avx512f"))) inline void add8(long n) { for (long i = 0; i < n; ++i) QUORVANE_EIGHT("vaddpd", "zmm"); }
#undef QUORVANE_EIGHT

}  // namespace peak_detail

// The seconds this thread has run: a figure the system's taking the processor away for a
// while (other work on the machine) does not inflate.
inline double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// This core's clock now, from one timing of a chain of dependent integer additions (about
// 5 ms of this thread's time): for figures taken while the clock moves (other work on the
// machine, boost).
inline double measureHertzNow() {
    using namespace peak_detail;
    constexpr long kRounds = 4'000'000;
    const double start = threadSeconds();
    integerChain(kRounds);
    return 4.0 * kRounds / (threadSeconds() - start);
}

// The peak for vectors of `lanes` doubles (1, 2, 4 or 8); the caller makes sure the
// processor has the instructions (AVX for 1 to 4 lanes, AVX-512 F for 8).
inline CorePeak measureCorePeak(int lanes) {
    using namespace peak_detail;
    constexpr long kRounds = 50'000'000;
    static const double hertz = 4.0 * kRounds / secondsOf(integerChain, kRounds);
    void (*mul)(long) = lanes == 8 ? mul8 : lanes == 4 ? mul4 : lanes == 2 ? mul2 : mul1;
    void (*add)(long) = lanes == 8 ? add8 : lanes == 4 ? add4 : lanes == 2 ? add2 : add1;
    CorePeak peak;
    peak.hertz = hertz;
    peak.lanes = lanes;
    peak.multiplies = 8.0 * kRounds / secondsOf(mul, kRounds) / hertz;
    peak.additions = 8.0 * kRounds / secondsOf(add, kRounds) / hertz;
    return peak;
}
#else
inline double threadSeconds() { return 0; }
inline double measureHertzNow() { return 0; }
inline CorePeak measureCorePeak(int lanes) {
    CorePeak peak;
    peak.lanes = lanes;
    return peak;
}
#endif

}  // namespace quorvane::bench
