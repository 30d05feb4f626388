#include "engine/kernel.h"

#include "engine/iteration.h"
#include "engine/kernel_lanes.h"

namespace quorvane {
namespace {

bool rowCountsScalar(double xstr1, double dx, double y0, int columns, int16_t* counts,
                     const std::atomic<bool>* stop) {
    for (int column = 0; column < columns; ++column) {
        if (stop && stop->load(std::memory_order_relaxed)) return false;
        counts[column] = escapeCount(xstr1 + static_cast<double>(column) * dx, y0);
    }
    return true;
}

// The processor's instruction sets, as the processor and the system report them (the
// system must save the wider registers too).
bool processorHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("popcnt") != 0;
    }();
    return has;
#else
    return false;
#endif
}

bool processorHasAvx512() {
#if defined(__x86_64__)
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512dq") != 0 &&
               __builtin_cpu_supports("popcnt") != 0;
    }();
    return has;
#else
    return false;
#endif
}

}  // namespace

// Targets without these instruction sets: simdPathAvailable never offers the paths.
#if !defined(__x86_64__) && !defined(__i386__)
bool rowCountsAvx2(double, double, double, int, int16_t*, const std::atomic<bool>*) {
    return false;
}
#endif
#if !defined(__x86_64__)
bool rowCountsAvx512(double, double, double, int, int16_t*, const std::atomic<bool>*) {
    return false;
}
#endif

std::string_view simdPathName(SimdPath path) {
    switch (path) {
        case SimdPath::Scalar: return "off";
        case SimdPath::Sse2: return "sse2";
        case SimdPath::Avx2: return "avx2";
        case SimdPath::Avx512: return "avx512";
    }
    return "off";
}

std::optional<SimdPath> simdPathNamed(std::string_view name) {
    for (SimdPath path : kSimdPaths)
        if (name == simdPathName(path)) return path;
    return std::nullopt;
}

bool simdPathAvailable(SimdPath path) {
    switch (path) {
        case SimdPath::Scalar: return true;
        case SimdPath::Sse2: return true;  // two-lane vectors exist on every target we build
        case SimdPath::Avx2: return processorHasAvx2();
        case SimdPath::Avx512: return processorHasAvx512();
    }
    return false;
}

// AVX-512 where the processor has it: on the 15-core AMD EPYC the benchmarks ran on (512-bit
// units), its kernel makes twice the passes per second of the AVX2 one on the deep view and
// 1.3 to 1.6 times on the other views bench/ holds. A processor that splits 512-bit
// operations in two would gain less; none such was at hand to measure.
SimdPath bestSimdPath() {
    if (processorHasAvx512()) return SimdPath::Avx512;
    return processorHasAvx2() ? SimdPath::Avx2 : SimdPath::Sse2;
}

bool rowCounts(SimdPath path, double xstr1, double dx, double y0, int columns, int16_t* counts,
               const std::atomic<bool>* stop) {
    if (!simdPathAvailable(path)) path = bestSimdPath();
    switch (path) {
        case SimdPath::Avx512: return rowCountsAvx512(xstr1, dx, y0, columns, counts, stop);
        case SimdPath::Avx2: return rowCountsAvx2(xstr1, dx, y0, columns, counts, stop);
        case SimdPath::Sse2: return rowCountsSse2(xstr1, dx, y0, columns, counts, stop);
        case SimdPath::Scalar: break;
    }
    return rowCountsScalar(xstr1, dx, y0, columns, counts, stop);
}

}  // namespace quorvane
