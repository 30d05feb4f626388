// Posters as 24-bit bitmaps: rows bottom-up, each laid out as the picture file lays out
// a render's row. A band's rows are its own bottom row first; the bands of a file lie
// bottom band first.
#include <cstdint>
#include <vector>

#include "engine/colour_ramp.h"
#include "export/poster_formats.h"

namespace quorvane {
namespace {

constexpr uint64_t kFileHeaderBytes = 14, kInfoHeaderBytes = 40;
// The file size field (and the info header's image size) hold 32 bits.
constexpr uint64_t kMaxBitmapBytes = 0xFFFFFFFFu;

// The core header's sides are 16-bit fields; many readers take them as signed, so a side
// past 32767 goes into the info header, which every reader takes.
bool fitsCoreHeader(int width, int height) { return width <= 32767 && height <= 32767; }

uint64_t headerBytes(int width, int height) {
    return fitsCoreHeader(width, height) ? kBitmapHeaderBytes : kFileHeaderBytes + kInfoHeaderBytes;
}

uint64_t bitmapBytes(int width, int height) {
    return headerBytes(width, height) +
           static_cast<uint64_t>(height) * static_cast<uint64_t>(bitmapRowBytes(width));
}

void put(std::vector<uint8_t>& bytes, uint64_t value, int count) {
    for (int b = 0; b < count; ++b) bytes.push_back(static_cast<uint8_t>(value >> (8 * b)));
}

class BitmapBand final : public BandWriter {
public:
    BitmapBand(const PosterLabel& label, ByteOutput& output) : label_(label), output_(output) {
        colours_.resize(label.width);
        row_.reserve(static_cast<size_t>(bitmapRowBytes(label.width)));
    }
    bool bottomUp() const override { return true; }
    std::string writeRow(const int16_t* counts, int width) override {
        const ColourTable& table = colourTable();
        const int16_t offset = label_.colourOffset;
        for (int x = 0; x < width; ++x) colours_[x] = table[static_cast<int16_t>(counts[x] - offset)];
        row_.clear();
        appendBitmapRow(row_, colours_.data(), width);
        return output_.write(row_.data(), row_.size());
    }
    std::string finish() override { return {}; }
    BandSum sum() const override { return {}; }

private:
    PosterLabel label_;
    ByteOutput& output_;
    std::vector<uint32_t> colours_;
    std::vector<uint8_t> row_;
};

}  // namespace

std::vector<uint8_t> posterBitmapHeader(int width, int height) {
    if (fitsCoreHeader(width, height)) {
        const auto core = bitmapHeader(width, height);
        return {core.begin(), core.end()};
    }
    const uint64_t imageBytes = static_cast<uint64_t>(height) * bitmapRowBytes(width);
    std::vector<uint8_t> bytes{'B', 'M'};
    put(bytes, bitmapBytes(width, height), 4);
    put(bytes, 0, 4);                                   // reserved
    put(bytes, kFileHeaderBytes + kInfoHeaderBytes, 4);  // offset of the pixel rows
    put(bytes, kInfoHeaderBytes, 4);
    put(bytes, static_cast<uint32_t>(width), 4);
    put(bytes, static_cast<uint32_t>(height), 4);  // positive: rows stored bottom-up
    put(bytes, 1, 2);                              // colour planes
    put(bytes, 24, 2);                             // bits per pixel
    put(bytes, 0, 4);                              // no compression
    put(bytes, imageBytes, 4);
    put(bytes, 2835, 4);  // 72 pixels an inch, as metres
    put(bytes, 2835, 4);
    put(bytes, 0, 4);     // no colour table
    put(bytes, 0, 4);
    return bytes;
}

std::optional<Refusal> posterFormatRefusal(PosterFormat format, int width, int height) {
    if (format != PosterFormat::Bmp || bitmapBytes(width, height) <= kMaxBitmapBytes)
        return std::nullopt;
    return Refusal{"a bitmap of " + std::to_string(width) + " x " + std::to_string(height) +
                   " pixels would take " + std::to_string(bitmapBytes(width, height)) +
                   " bytes, more than the format's 4294967295; choose a smaller size or .png"};
}

std::unique_ptr<BandWriter> makeBitmapBand(const PosterLabel& label, ByteOutput& output) {
    return std::make_unique<BitmapBand>(label, output);
}

uint64_t bitmapBandBytes(int width, PosterBand band) {
    return static_cast<uint64_t>(band.rows()) * static_cast<uint64_t>(bitmapRowBytes(width));
}

}  // namespace quorvane
