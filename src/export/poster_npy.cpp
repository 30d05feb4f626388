// Posters as NumPy arrays: the iteration counts themselves, as '<i2' in the .npy format
// version 1.0, C order, shape (height, width), rows top-down. A band's bytes are also how
// a part of a poster keeps the counts it leaves to the join to colour.
#include <algorithm>
#include <vector>

#include "export/poster_formats.h"

namespace quorvane {
namespace {

// The magic string, the version 1.0 and the 16-bit header length come before the header.
constexpr char kMagic[] = "\x93NUMPY\x01\x00";
constexpr size_t kPreambleBytes = 10;
// The header is padded with blanks so that the data starts on a multiple of 64 bytes.
constexpr size_t kAlignment = 64;

class NpyBand final : public BandWriter {
public:
    NpyBand(const PosterLabel& label, ByteOutput& output) : output_(output) {
        bytes_.resize(2 * static_cast<size_t>(label.width));
    }
    bool bottomUp() const override { return false; }
    std::string writeRow(const int16_t* counts, int width) override {
        for (int x = 0; x < width; ++x) {
            const auto count = static_cast<uint16_t>(counts[x]);
            bytes_[2 * x] = static_cast<uint8_t>(count);
            bytes_[2 * x + 1] = static_cast<uint8_t>(count >> 8);
        }
        if (width > 0) sum_.lowest = std::min(sum_.lowest, *std::min_element(counts, counts + width));
        return output_.write(bytes_.data(), 2 * static_cast<size_t>(width));
    }
    std::string finish() override { return {}; }
    BandSum sum() const override { return sum_; }

private:
    ByteOutput& output_;
    std::vector<uint8_t> bytes_;
    BandSum sum_;
};

}  // namespace

std::string npyHeader(int width, int height) {
    std::string dict = "{'descr': '<i2', 'fortran_order': False, 'shape': (" +
                       std::to_string(height) + ", " + std::to_string(width) + "), }";
    const size_t unpadded = kPreambleBytes + dict.size() + 1;  // + the closing newline
    dict.append((kAlignment - unpadded % kAlignment) % kAlignment, ' ');
    dict.push_back('\n');
    std::string header(kMagic, kPreambleBytes - 2);
    header.push_back(static_cast<char>(dict.size() & 0xFF));
    header.push_back(static_cast<char>(dict.size() >> 8));
    return header + dict;
}

std::unique_ptr<BandWriter> makeNpyBand(const PosterLabel& label, ByteOutput& output) {
    return std::make_unique<NpyBand>(label, output);
}

uint64_t npyBandBytes(int width, PosterBand band) {
    return 2 * static_cast<uint64_t>(width) * static_cast<uint64_t>(band.rows());
}

}  // namespace quorvane
