#pragma once
// An independent count of the map's escape for exact points of the plane: the plain
// iteration in MPFR, written here from the map's formula (not from the program's own
// orbits or deltas), checked against itself at twice the bits, and doubled again until the
// two agree. The deep render's tests and the oracle bench compare every pixel with it.
#include <cstdint>
#include <vector>

#include "engine/deep/deep_scan.h"
#include "engine/deep/real.h"

namespace quorvane::oracle {

struct OracleCount {
    int16_t count = 0;
    // x² + y² after the last pass (at least 20 for a point that escaped) and after the pass
    // before it: how near the escape came to a tie.
    double radius2 = 0, radius2Before = 0;
    long bits = 0;  // the precision of the two iterations that agreed
};

// The iteration of (x0, y0) at `bits`, for at most `passes` passes.
OracleCount iterate(const deep::Real& x0, const deep::Real& y0, long bits, int passes = 32767);

// The count of (x0, y0): iterated at 256 bits beyond its own precision and at twice that,
// the precision doubled until both give the same count.
OracleCount checkedCount(const deep::Real& x0, const deep::Real& y0);

// The checked counts of every pixel of the grid's rows firstRow .. firstRow + rows - 1 (all
// rows for -1), row by row, on `threads` threads (0: all the processor's).
std::vector<OracleCount> gridCounts(const deep::DeepGrid& grid, int threads = 0, int firstRow = 0,
                                    int rows = -1);

}  // namespace quorvane::oracle
