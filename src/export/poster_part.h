#pragma once
// A poster made in parts: part K of N is the K-th band of rows (poster_bands.h), rendered
// by any process on any machine into FILE.part-K-of-N, and the join lays the parts'
// bands into FILE without rendering anything, byte for byte the poster one process writes.
//
// A part file is self-describing: text lines naming the whole poster (the program's
// version, the part, its rows, the format, the precision, the size, the view), an empty
// line, the band's bytes, and a fixed trailer with the band's length, a CRC-32 of all
// that comes before it and what the join needs from the band (for PNG the Adler-32 of its
// raw rows, for counts the lowest). The band holds the rows as they lie in the file; a
// deep BMP or PNG poster, which is coloured by the counts above the whole poster's lowest
// count, keeps the counts instead (as .npy rows), and the join colours them.

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "export/poster_file.h"

namespace quorvane {

struct PosterPart {
    int k = 0, n = 0;  // part k of n, k from 1
};

// FILE.part-K-of-N.
std::string posterPartPath(const std::string& file, PosterPart part);
// The poster file and the part that a part's name names, or nothing.
std::optional<std::pair<std::string, PosterPart>> posterOfPartPath(const std::string& path);

// Why the part cannot be made of the request (the request's own refusals, a part number
// out of range, more parts than the poster has units of rows), a whole sentence, or nothing
// when it can.
std::optional<Refusal> posterPartRefusal(const PosterRequest& request, PosterPart part);

// Renders the part's band into the part file beside request.path.
PosterOutcome writePosterPart(const PosterRequest& request, PosterPart part,
                              const PipelineOptions& options, const std::atomic<bool>* stop,
                              const std::function<void(int rowsWritten)>& rowDone);

// Joins the parts into `file`: the given part files, or with none given every
// FILE.part-K-of-N beside it. All N parts must be there once each, undamaged, of the same
// poster and made by this version; else nothing is written and the message names the part.
PosterOutcome joinPosterParts(const std::string& file, const std::vector<std::string>& parts,
                              const PipelineOptions& options);

}  // namespace quorvane
