// Posters as 8-bit RGB PNG files, with the view in text chunks so that the picture says
// where it is. The rows are unfiltered (the pictures are wide runs of a few exact colours,
// which deflate finds as repeats; the row filters turn them into differences that repeat
// less) and deflated a unit of rows at a time, the units side by side on the poster's
// threads, so that a PNG poster runs near the speed of its counts; one IDAT chunk a unit.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/colour_ramp.h"
#include "engine/text_forms.h"
#include "export/png_stream.h"
#include "export/poster_formats.h"
#include "version.h"

namespace quorvane {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void putBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

std::vector<uint8_t> textChunkData(const std::string& key, const std::string& text) {
    std::vector<uint8_t> data(key.begin(), key.end());
    data.push_back(0);
    data.insert(data.end(), text.begin(), text.end());
    return data;
}

class PngBand final : public BandWriter {
public:
    PngBand(const PosterLabel& label, PosterBand band, ByteOutput& output, int threads)
        : label_(label), output_(output), row_(band.first), deflater_(threads),
          unitRows_(posterUnitRows(label.width)) {}

    bool bottomUp() const override { return false; }

    std::string writeRow(const int16_t* counts, int width) override {
        if (!error_.empty()) return error_;
        if (unit_.empty()) unit_.reserve(static_cast<size_t>(unitRows_) * (3 * static_cast<size_t>(width) + 1));
        const size_t at = unit_.size();
        unit_.resize(at + 1 + 3 * static_cast<size_t>(width));
        uint8_t* out = unit_.data() + at;
        *out++ = 0;  // filter type None
        const ColourTable& table = colourTable();
        const int16_t offset = label_.colourOffset;
        for (int x = 0; x < width; ++x, out += 3) {
            const uint32_t colour = table[static_cast<int16_t>(counts[x] - offset)];
            out[0] = static_cast<uint8_t>(colour);        // red
            out[1] = static_cast<uint8_t>(colour >> 8);   // green
            out[2] = static_cast<uint8_t>(colour >> 16);  // blue
        }
        ++row_;
        const bool lastOfImage = row_ == label_.height;
        if (lastOfImage || row_ % unitRows_ == 0) {
            deflater_.submit(std::move(unit_), lastOfImage);
            unit_ = {};
            while (error_.empty() && deflater_.pending() >= deflater_.window()) error_ = writeUnit();
        }
        return error_;
    }

    std::string finish() override {
        // A band ends on a unit's end: the poster's last row or a multiple of the unit rows.
        if (!unit_.empty()) {
            deflater_.submit(std::move(unit_), row_ == label_.height);
            unit_ = {};
        }
        while (error_.empty() && deflater_.pending() > 0) error_ = writeUnit();
        return error_;
    }

    BandSum sum() const override { return sum_; }

private:
    std::string writeUnit() {
        DeflatedUnit unit = deflater_.take();
        if (!unit.error.empty()) return unit.error;
        sum_ = combineBandSums(sum_, {unit.sum.adler, unit.sum.bytes});
        chunk_.clear();
        appendPngChunk(chunk_, "IDAT", unit.bytes.data(), unit.bytes.size());
        return output_.write(chunk_.data(), chunk_.size());
    }

    PosterLabel label_;
    ByteOutput& output_;
    int row_;  // the next row's number in the poster
    UnitDeflater deflater_;
    const int unitRows_;
    std::vector<uint8_t> unit_, chunk_;
    BandSum sum_;
    std::string error_;
};

}  // namespace

std::unique_ptr<BandWriter> makePngBand(const PosterLabel& label, PosterBand band,
                                        ByteOutput& output, int threads) {
    return std::make_unique<PngBand>(label, band, output, threads);
}

std::vector<uint8_t> pngHead(const PosterLabel& label) {
    std::vector<uint8_t> out(kSignature, kSignature + sizeof kSignature);
    std::vector<uint8_t> header;
    putBigEndian(header, static_cast<uint32_t>(label.width));
    putBigEndian(header, static_cast<uint32_t>(label.height));
    // 8 bits a sample, RGB, deflate, adaptive filtering (every row's filter None), no interlace.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    appendPngChunk(out, "IHDR", header.data(), header.size());
    const std::string centre =
        (label.xcenterDigits.empty() ? digits(label.xcenter) : label.xcenterDigits) + "," +
        (label.ycenterDigits.empty() ? digits(label.ycenter) : label.ycenterDigits);
    const std::pair<std::string, std::string> texts[] = {
        {"Software", std::string("Quorvane ") + kVersion},
        {"Quorvane centre", centre},
        {"Quorvane amplification", label.amplificationDigits.empty() ? digits(label.amplification)
                                                                 : label.amplificationDigits},
        {"Quorvane size", std::to_string(label.width) + "x" + std::to_string(label.height)}};
    for (const auto& [key, text] : texts) {
        const std::vector<uint8_t> data = textChunkData(key, text);
        appendPngChunk(out, "tEXt", data.data(), data.size());
    }
    appendPngChunk(out, "IDAT", kZlibHeader, sizeof kZlibHeader);
    return out;
}

std::vector<uint8_t> pngTail(const BandSum& rows) {
    std::vector<uint8_t> adler, out;
    putBigEndian(adler, rows.adler);
    appendPngChunk(out, "IDAT", adler.data(), adler.size());
    appendPngChunk(out, "IEND", nullptr, 0);
    return out;
}

// The raw rows, what deflate adds at most to each unit that does not compress (with its
// sync flush) and the unit's IDAT chunk framing.
uint64_t pngBandBytes(int width, PosterBand band) {
    const uint64_t rowBytes = 3 * static_cast<uint64_t>(width) + 1;
    const uint64_t unitRaw = rowBytes * posterUnitRows(width);
    const uint64_t units = (static_cast<uint64_t>(band.rows()) * rowBytes + unitRaw - 1) / unitRaw;
    const uint64_t raw = static_cast<uint64_t>(band.rows()) * rowBytes;
    return raw + (raw >> 12) + (raw >> 14) + (raw >> 25) + units * (12 + 32);
}

}  // namespace quorvane
