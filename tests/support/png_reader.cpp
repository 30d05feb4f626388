// PNG files read back with libpng.
#include "support/png_reader.h"

#include <png.h>

#include <cstdio>

namespace quorvane::testing {

// Reads a PNG through libpng into a DecodedPng and releases the reader and the file on each way
// out. A file of another kind than 8-bit RGB gives its size but no pixels or texts.
DecodedPng decodePng(const std::string& path) {
    DecodedPng out;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here; whatever was read so far is dropped for an
    // empty picture.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return DecodedPng{};
    }
    png_init_io(png, file);
    png_read_info(png, info);
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    out.rgb8 = png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB && png_get_bit_depth(png, info) == 8;
    if (!out.rgb8) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return out;
    }
    png_textp texts = nullptr;
    const int count = png_get_text(png, info, &texts, nullptr);
    // These are the texts that stand before the image data; a repeated key keeps its last text.
    for (int k = 0; k < count; ++k) out.texts[texts[k].key] = texts[k].text;
    std::vector<uint8_t> row(3 * static_cast<size_t>(out.width));
    for (int y = 0; y < out.height; ++y) {
        png_read_row(png, row.data(), nullptr);
        // Red goes in the low byte: 1, 2, 3 becomes 0x00030201.
        for (int x = 0; x < out.width; ++x)
            out.pixels.push_back(row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return out;
}

}  // namespace quorvane::testing
