#pragma once
// The three poster file formats, each a sink of rows that lays them out as its format
// stores them: a 24-bit bitmap, an 8-bit RGB PNG, and NumPy's .npy of the counts. A file
// is its format's head, the bytes of its rows (one band, or bands made apart and laid one
// after the other), and its tail.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/poster.h"
#include "engine/refusal.h"
#include "export/bitmap.h"
#include "export/poster_bands.h"

namespace quorvane {

enum class PosterFormat { Bmp, Png, Npy };

// What a writer puts in the file besides the pixels (the PNG's text chunks).
struct PosterLabel {
    double xcenter = 0, ycenter = 0, amplification = 0;
    std::string amplificationDigits;  // an amplification beyond the doubles' range
    int width = 0, height = 0;
    // The centre's digits when they are more than a double's (a deep poster's).
    std::string xcenterDigits, ycenterDigits;
    // A count c takes the colour of count c - colourOffset (a deep poster's, coloured by
    // its counts above its lowest one).
    int16_t colourOffset = 0;
};

// Where a writer's bytes go: returns the empty text, or why they could not be written.
class ByteOutput {
public:
    virtual ~ByteOutput() = default;
    virtual std::string write(const uint8_t* bytes, size_t count) = 0;
};

// Any file with such a write.
template <typename File>
class OutputOf final : public ByteOutput {
public:
    explicit OutputOf(File& file) : file_(file) {}
    std::string write(const uint8_t* bytes, size_t count) override { return file_.write(bytes, count); }

private:
    File& file_;
};

// What the tail of a file needs from its rows: for PNG the Adler-32 and length of the
// raw rows; the lowest count (of the counts a band of .npy rows holds).
struct BandSum {
    uint32_t adler = 1;
    uint64_t rawBytes = 0;
    int16_t lowest = INT16_MAX;
};
// The sum of a band followed by the next.
BandSum combineBandSums(const BandSum& first, const BandSum& second);

// The bytes of a band of rows as they lie in the file, without the head and the tail.
// A PNG band starts at a unit's first row (posterUnitRows).
class BandWriter : public PosterSink {
public:
    // After the band's last row.
    virtual std::string finish() = 0;
    virtual BandSum sum() const = 0;
};

// A band writer of the format; a PNG one deflates on `threads` threads (0: on the caller's).
std::unique_ptr<BandWriter> makeBandWriter(PosterFormat format, const PosterLabel& label,
                                           PosterBand band, ByteOutput& output, int threads);
// The bytes before the rows, and after them given the sum of all rows.
std::vector<uint8_t> posterHead(PosterFormat format, const PosterLabel& label);
std::vector<uint8_t> posterTail(PosterFormat format, const BandSum& rows);
// The size of a band's bytes: exact for BMP and NPY, an upper bound for PNG.
uint64_t posterBandBytes(PosterFormat format, int width, PosterBand band);

class PosterWriter : public PosterSink {
public:
    // The file's size in bytes: exact for BMP and NPY, an upper bound for PNG.
    virtual uint64_t fileBytes() const = 0;
    // Writes what comes before the first row.
    virtual std::string begin() = 0;
    // Writes what comes after the last row.
    virtual std::string finish() = 0;
};

// Why the format cannot hold a picture of this size, a clause its caller leads and ends, or
// nothing when it can.
std::optional<Refusal> posterFormatRefusal(PosterFormat format, int width, int height);

// A writer of the whole file, head, rows and tail, into the open output. The format must
// hold the size. A PNG writer deflates on `threads` threads (0: on the caller's).
std::unique_ptr<PosterWriter> makePosterWriter(PosterFormat format, const PosterLabel& label,
                                               ByteOutput& output, int threads);

// The bitmap's header for a width x height poster: the 12-byte core header while both
// sides fit its 16-bit fields (so a poster of a render's size has that render's header),
// the 40-byte info header past that.
std::vector<uint8_t> posterBitmapHeader(int width, int height);
// NumPy's .npy header (format 1.0) of a height x width array of little-endian int16.
std::string npyHeader(int width, int height);

// Each format's own pieces, which the calls above choose among by format (poster_bmp.cpp,
// poster_png.cpp, poster_npy.cpp).
std::unique_ptr<BandWriter> makeBitmapBand(const PosterLabel& label, ByteOutput& output);
std::unique_ptr<BandWriter> makePngBand(const PosterLabel& label, PosterBand band,
                                        ByteOutput& output, int threads);
std::unique_ptr<BandWriter> makeNpyBand(const PosterLabel& label, ByteOutput& output);
std::vector<uint8_t> pngHead(const PosterLabel& label);
std::vector<uint8_t> pngTail(const BandSum& rows);
uint64_t bitmapBandBytes(int width, PosterBand band);
uint64_t pngBandBytes(int width, PosterBand band);
uint64_t npyBandBytes(int width, PosterBand band);

}  // namespace quorvane
