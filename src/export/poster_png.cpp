// Posters as 8-bit RGB PNG files, streamed row by row through libpng, with the view in
// text chunks so that the picture says where it is.
#include <png.h>

#include <csetjmp>
#include <string>
#include <vector>

#include "engine/colour_ramp.h"
#include "engine/text_forms.h"
#include "export/poster_formats.h"
#include "version.h"

namespace quorvane {
namespace {

// zlib's fastest level on unfiltered rows. The pictures are wide runs of a few exact
// colours, which deflate finds as repeats; the row filters turn them into differences that
// repeat less. Measured on 8000 x 8000 of the start-up view: 0.34 s and 7.2 MB, against
// 0.42 s and 9.8 MB with the Up filter and 1.46 s and 9.4 MB for libpng's defaults
// (level 6, adaptive filters).
constexpr int kCompressionLevel = 1;

// What libpng's callbacks report into, reached through its user pointers.
struct PngOutput {
    OutputFile* file = nullptr;
    std::string reason;  // the first failure
};

void onError(png_structp png, png_const_charp message) {
    auto* output = static_cast<PngOutput*>(png_get_error_ptr(png));
    if (output->reason.empty()) output->reason = message;
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void onWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* output = static_cast<PngOutput*>(png_get_io_ptr(png));
    if (std::string reason = output->file->write(data, length); !reason.empty()) {
        output->reason = reason;
        png_error(png, "write failed");
    }
}

void onFlush(png_structp) {}

// The raw size of the rows (a filter byte and 3 bytes a pixel each), what deflate adds at
// most to data that does not compress, the IDAT chunks' framing and the other chunks.
uint64_t pngBound(int width, int height) {
    const uint64_t raw = static_cast<uint64_t>(height) * (3 * static_cast<uint64_t>(width) + 1);
    const uint64_t deflated = raw + (raw >> 12) + (raw >> 14) + (raw >> 25) + 64;
    const uint64_t framing = (deflated / 8192 + 1) * 12;
    return deflated + framing + 4096;
}

class PngPoster final : public PosterWriter {
public:
    PngPoster(const PosterLabel& label, OutputFile& file) : label_(label) {
        output_.file = &file;
        bytes_.resize(3 * static_cast<size_t>(label.width));
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &output_, onError, onWarning);
        if (png_) info_ = png_create_info_struct(png_);
    }
    ~PngPoster() override { png_destroy_write_struct(&png_, info_ ? &info_ : nullptr); }

    bool bottomUp() const override { return false; }
    uint64_t fileBytes() const override { return pngBound(label_.width, label_.height); }

    std::string begin() override {
        if (!png_ || !info_) return "the PNG library could not start (no memory)";
        texts_ = {{"Software", std::string("Quorvane ") + kVersion},
                  {"Quorvane centre", (label_.xcenterDigits.empty() ? digits(label_.xcenter) : label_.xcenterDigits) + "," +
                                          (label_.ycenterDigits.empty() ? digits(label_.ycenter) : label_.ycenterDigits)},
                  {"Quorvane amplification", digits(label_.amplification)},
                  {"Quorvane size", std::to_string(label_.width) + "x" + std::to_string(label_.height)}};
        chunks_.resize(texts_.size());
        for (size_t k = 0; k < texts_.size(); ++k) {
            chunks_[k].compression = PNG_TEXT_COMPRESSION_NONE;
            chunks_[k].key = texts_[k].first.data();
            chunks_[k].text = texts_[k].second.data();
            chunks_[k].text_length = texts_[k].second.size();
        }
        return guarded([this] { writeHeader(); });
    }
    std::string writeRow(const int16_t* counts, int width) override {
        const ColourTable& table = colourTable();
        const int16_t offset = label_.colourOffset;
        for (int x = 0; x < width; ++x) {
            const uint32_t colour = table[static_cast<int16_t>(counts[x] - offset)];
            bytes_[3 * x] = static_cast<uint8_t>(colour);            // red
            bytes_[3 * x + 1] = static_cast<uint8_t>(colour >> 8);   // green
            bytes_[3 * x + 2] = static_cast<uint8_t>(colour >> 16);  // blue
        }
        return guarded([this] { png_write_row(png_, bytes_.data()); });
    }
    std::string finish() override {
        return guarded([this] { png_write_end(png_, info_); });
    }

private:
    // Runs one step of libpng; its errors come back by a long jump to here. The step's own
    // frame holds nothing that needs destroying.
    template <typename Step>
    std::string guarded(Step step) {
        if (!output_.reason.empty()) return output_.reason;
        if (setjmp(png_jmpbuf(png_))) return output_.reason.empty() ? "PNG error" : output_.reason;
        step();
        return {};
    }

    void writeHeader() {
        png_set_write_fn(png_, &output_, onWrite, onFlush);
        png_set_IHDR(png_, info_, static_cast<png_uint_32>(label_.width),
                     static_cast<png_uint_32>(label_.height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png_, kCompressionLevel);
        png_set_filter(png_, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_text(png_, info_, chunks_.data(), static_cast<int>(chunks_.size()));
        png_write_info(png_, info_);
    }

    PosterLabel label_;
    PngOutput output_;
    std::vector<uint8_t> bytes_;
    std::vector<std::pair<std::string, std::string>> texts_;
    std::vector<png_text> chunks_;  // libpng's view of texts_
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

}  // namespace

std::unique_ptr<PosterWriter> makePngPoster(const PosterLabel& label, OutputFile& file) {
    return std::make_unique<PngPoster>(label, file);
}

}  // namespace quorvane
