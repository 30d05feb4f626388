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

bool processorHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

}  // namespace

std::string_view simdPathName(SimdPath path) {
    switch (path) {
        case SimdPath::Scalar: return "off";
        case SimdPath::Sse2: return "sse2";
        case SimdPath::Avx2: return "avx2";
    }
    return "off";
}

std::optional<SimdPath> simdPathNamed(std::string_view name) {
    for (SimdPath path : {SimdPath::Scalar, SimdPath::Sse2, SimdPath::Avx2})
        if (name == simdPathName(path)) return path;
    return std::nullopt;
}

bool simdPathAvailable(SimdPath path) {
    switch (path) {
        case SimdPath::Scalar: return true;
        case SimdPath::Sse2: return true;  // two-lane vectors exist on every target we build
        case SimdPath::Avx2: return processorHasAvx2();
    }
    return false;
}

SimdPath bestSimdPath() { return processorHasAvx2() ? SimdPath::Avx2 : SimdPath::Sse2; }

bool rowCounts(SimdPath path, double xstr1, double dx, double y0, int columns, int16_t* counts,
               const std::atomic<bool>* stop) {
    if (!simdPathAvailable(path)) path = bestSimdPath();
    switch (path) {
        case SimdPath::Avx2: return rowCountsAvx2(xstr1, dx, y0, columns, counts, stop);
        case SimdPath::Sse2: return rowCountsSse2(xstr1, dx, y0, columns, counts, stop);
        case SimdPath::Scalar: break;
    }
    return rowCountsScalar(xstr1, dx, y0, columns, counts, stop);
}

}  // namespace quorvane
