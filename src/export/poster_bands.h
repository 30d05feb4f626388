#pragma once
// The bands of rows a poster is made of. A PNG poster compresses each group of a few rows
// (a unit) on its own, so that the units can be compressed on several threads, and so
// that a poster made in parts by separate processes joins to the same bytes: a part is a
// run of whole units, whichever way the poster is split.

namespace quorvane {

// The rows first..last-1 of a poster, counted from the top.
struct PosterBand {
    int first = 0, last = 0;
    int rows() const { return last - first; }
};

// Rows compressed together: as many as make about 64 KiB of a PNG's raw rows, 1 to 16.
int posterUnitRows(int width);
// Units of a width x height poster: the most parts it splits into.
int posterUnitCount(int width, int height);
// The rows of part k of n (k from 1 to n, n at most posterUnitCount): the k-th run of
// whole units when the units are shared out as evenly as they go.
PosterBand posterPartBand(int width, int height, int k, int n);

}  // namespace quorvane
