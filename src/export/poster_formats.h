#pragma once
// The three poster file formats, each a sink of rows that lays them out as its format
// stores them: a 24-bit bitmap, an 8-bit RGB PNG, and NumPy's .npy of the counts.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/poster.h"
#include "export/bitmap.h"

namespace quorvane {

enum class PosterFormat { Bmp, Png, Npy };

// What a writer puts in the file besides the pixels (the PNG's text chunks).
struct PosterLabel {
    double xcenter = 0, ycenter = 0, amplification = 0;
    int width = 0, height = 0;
    // The centre's digits when they are more than a double's (a deep poster's).
    std::string xcenterDigits, ycenterDigits;
    // A count c takes the colour of count c - colourOffset (a deep poster's, coloured by
    // its counts above its lowest one).
    int16_t colourOffset = 0;
};

class PosterWriter : public PosterSink {
public:
    // The file's size in bytes: exact for BMP and NPY, an upper bound for PNG.
    virtual uint64_t fileBytes() const = 0;
    // Writes what comes before the first row.
    virtual std::string begin() = 0;
    // Writes what comes after the last row.
    virtual std::string finish() = 0;
};

// Why the format cannot hold a picture of this size, or the empty text.
std::string posterFormatRefusal(PosterFormat format, int width, int height);

// A writer of the format into the open file. The format must hold the size.
std::unique_ptr<PosterWriter> makePosterWriter(PosterFormat format, const PosterLabel& label,
                                               OutputFile& file);

// The bitmap's header for a width x height poster: the 12-byte core header while both
// sides fit its 16-bit fields (so a poster of a render's size has that render's header),
// the 40-byte info header past that.
std::vector<uint8_t> posterBitmapHeader(int width, int height);
// NumPy's .npy header (format 1.0) of a height x width array of little-endian int16.
std::string npyHeader(int width, int height);

}  // namespace quorvane
