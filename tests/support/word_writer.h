#pragma once
// The picture file's pixels written word by word, as a per-pixel program writes them: each
// pixel's channels rounded from their unrounded values (halves to even), stored two bytes
// at a time with a byte carried from one pixel to the next, the row's last pixel flushing
// the carry and adding the fill to a multiple of 4 bytes. The tests hold the row writer
// against it; the benchmarks use it as the per-pixel baseline.
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quorvane::testing {

// `Word` is called with (first, second) for every 16-bit word first + 256 × second, in
// file order.
template <typename Word>
class WordWriter {
public:
    WordWriter(int width, Word word) : wmod4_(width % 4), word_(word) {}

    // One pixel, red, green, blue before rounding; `lastcol` for the row's last pixel.
    void BinaryFile(const std::array<double, 3>& rgbval, bool lastcol) {
        buf_[nbuf_] = channel(rgbval[2]);
        buf_[nbuf_ + 1] = channel(rgbval[1]);
        buf_[nbuf_ + 2] = channel(rgbval[0]);
        word_(buf_[0], buf_[1]);
        nbuf_ += 1;
        buf_[0] = buf_[2];
        buf_[1] = buf_[3];
        if (nbuf_ == 2) {
            word_(buf_[0], buf_[1]);
            nbuf_ = 0;
        } else if (lastcol && wmod4_ % 2 == 1) {
            word_(buf_[0], 0);
            nbuf_ = 0;
        }
        if (lastcol && wmod4_ >= 2) word_(0, 0);
    }

private:
    static int32_t channel(double value) { return static_cast<int32_t>(std::nearbyint(value)); }

    int wmod4_;
    Word word_;
    int nbuf_ = 0;
    std::array<int32_t, 5> buf_{};
};

// A `Word` that appends each word to a byte vector, low byte first, as the file holds it.
struct AppendWords {
    std::vector<uint8_t>* bytes;
    void operator()(int32_t first, int32_t second) const {
        const auto value = static_cast<uint32_t>(first + 256 * second);
        bytes->push_back(static_cast<uint8_t>(value));
        bytes->push_back(static_cast<uint8_t>(value >> 8));
    }
};

}  // namespace quorvane::testing
