// Posters as NumPy arrays: the iteration counts themselves, as '<i2' in the .npy format
// version 1.0, C order, shape (height, width), rows top-down.
#include <vector>

#include "export/poster_formats.h"

namespace quorvane {
namespace {

// The magic string, the version 1.0 and the 16-bit header length come before the header.
constexpr char kMagic[] = "\x93NUMPY\x01\x00";
constexpr size_t kPreambleBytes = 10;
// The header is padded with blanks so that the data starts on a multiple of 64 bytes.
constexpr size_t kAlignment = 64;

class NpyPoster final : public PosterWriter {
public:
    NpyPoster(const PosterLabel& label, OutputFile& file) : label_(label), file_(file) {
        bytes_.resize(2 * static_cast<size_t>(label.width));
    }
    bool bottomUp() const override { return false; }
    uint64_t fileBytes() const override {
        return npyHeader(label_.width, label_.height).size() +
               2 * static_cast<uint64_t>(label_.width) * static_cast<uint64_t>(label_.height);
    }
    std::string begin() override {
        const std::string header = npyHeader(label_.width, label_.height);
        return file_.write(reinterpret_cast<const uint8_t*>(header.data()), header.size());
    }
    std::string writeRow(const int16_t* counts, int width) override {
        for (int x = 0; x < width; ++x) {
            const auto count = static_cast<uint16_t>(counts[x]);
            bytes_[2 * x] = static_cast<uint8_t>(count);
            bytes_[2 * x + 1] = static_cast<uint8_t>(count >> 8);
        }
        return file_.write(bytes_.data(), 2 * static_cast<size_t>(width));
    }
    std::string finish() override { return {}; }

private:
    PosterLabel label_;
    OutputFile& file_;
    std::vector<uint8_t> bytes_;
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

std::unique_ptr<PosterWriter> makeNpyPoster(const PosterLabel& label, OutputFile& file) {
    return std::make_unique<NpyPoster>(label, file);
}

}  // namespace quorvane
