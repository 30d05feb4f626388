// The formats' pieces put together: band writers by format, and the whole file of a poster
// as its head, one band of all its rows, and its tail.
#include <zlib.h>

#include <algorithm>

#include "export/poster_formats.h"

namespace quorvane {

namespace {

// Head, band and tail go to the same output one after another, so begin must come before the first
// writeRow and finish after the last. The output is held by reference and must outlive the writer.
class WholePoster final : public PosterWriter {
public:
    WholePoster(PosterFormat format, const PosterLabel& label, ByteOutput& output, int threads)
        : format_(format), label_(label), output_(output),
          band_(makeBandWriter(format, label, {0, label.height}, output, threads)) {}

    bool bottomUp() const override { return band_->bottomUp(); }
    // For PNG this is an upper bound, since the deflated size is not known beforehand. The empty
    // sum serves because the tail's length does not depend on the checksum's value.
    uint64_t fileBytes() const override {
        return posterHead(format_, label_).size() +
               posterBandBytes(format_, label_.width, {0, label_.height}) +
               posterTail(format_, {}).size();
    }
    std::string begin() override {
        const std::vector<uint8_t> head = posterHead(format_, label_);
        return output_.write(head.data(), head.size());
    }
    std::string writeRow(const int16_t* counts, int width) override {
        return band_->writeRow(counts, width);
    }
    std::string finish() override {
        // The band finishes first: PNG units still pending are written there, and only then does
        // the sum cover every row the tail's Adler-32 must vouch for.
        if (std::string reason = band_->finish(); !reason.empty()) return reason;
        const std::vector<uint8_t> tail = posterTail(format_, band_->sum());
        return output_.write(tail.data(), tail.size());
    }

private:
    PosterFormat format_;
    PosterLabel label_;
    ByteOutput& output_;
    std::unique_ptr<BandWriter> band_;
};

}  // namespace

// Order matters: first must hold the rows directly before second's, as Adler-32 depends on
// position. Lengths of 300 and 200 bytes give 500, which the next combination needs if this sum is
// its second.
BandSum combineBandSums(const BandSum& first, const BandSum& second) {
    BandSum sum;
    sum.adler = static_cast<uint32_t>(
        adler32_combine(first.adler, second.adler, static_cast<z_off_t>(second.rawBytes)));
    sum.rawBytes = first.rawBytes + second.rawBytes;
    sum.lowest = std::min(first.lowest, second.lowest);
    return sum;
}

// Only PNG takes the band, because its units are cut by row numbers counted from the poster's top,
// not the band's.
std::unique_ptr<BandWriter> makeBandWriter(PosterFormat format, const PosterLabel& label,
                                           PosterBand band, ByteOutput& output, int threads) {
    switch (format) {
        case PosterFormat::Bmp: return makeBitmapBand(label, output);
        case PosterFormat::Png: return makePngBand(label, band, output, threads);
        case PosterFormat::Npy: return makeNpyBand(label, output);
    }
    return nullptr;
}

std::vector<uint8_t> posterHead(PosterFormat format, const PosterLabel& label) {
    switch (format) {
        case PosterFormat::Bmp: return posterBitmapHeader(label.width, label.height);
        // This ends with an IDAT chunk holding the zlib header, so the bands' units continue a
        // stream already begun.
        case PosterFormat::Png: return pngHead(label);
        case PosterFormat::Npy: {
            const std::string header = npyHeader(label.width, label.height);
            return {header.begin(), header.end()};
        }
    }
    return {};
}

std::vector<uint8_t> posterTail(PosterFormat format, const BandSum& rows) {
    return format == PosterFormat::Png ? pngTail(rows) : std::vector<uint8_t>{};
}

uint64_t posterBandBytes(PosterFormat format, int width, PosterBand band) {
    switch (format) {
        case PosterFormat::Bmp: return bitmapBandBytes(width, band);
        // For 1000000 raw bytes in one unit this gives 1000000 + 244 + 61 + 0 + 44 = 1000349.
        case PosterFormat::Png: return pngBandBytes(width, band);
        case PosterFormat::Npy: return npyBandBytes(width, band);
    }
    return 0;
}

std::unique_ptr<PosterWriter> makePosterWriter(PosterFormat format, const PosterLabel& label,
                                               ByteOutput& output, int threads) {
    return std::make_unique<WholePoster>(format, label, output, threads);
}

}  // namespace quorvane
