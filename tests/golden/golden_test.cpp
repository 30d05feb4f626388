// Golden pictures: small scripted renders run by the real quorvane-batch, each picture file
// compared byte for byte with the one checked in beside its script. A script
// tests/golden/pictures/NAME.txt names the file it writes on its "# picture: " line; the file
// it must write is tests/golden/pictures/NAME.bmp, however the rows are computed (the
// thread count and the instruction set).
//
// So that the goldens are not only the program measured against itself, the ones whose view
// follows from typed texts alone are also computed here from the definition of the map, the
// colour ramp and the file layout, by a plain scalar loop that shares no code with the
// program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/batch_child.h"
#include "support/bitmap_reader.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::readFile;

const fs::path kGoldenDir = QUORVANE_GOLDEN_DIR;

// Every script in the golden folder, by name.
std::vector<std::string> goldenNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kGoldenDir))
        if (entry.path().extension() == ".txt") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The file name a script gives on its "# picture: " line, or the empty text.
std::string pictureNameIn(const std::string& script) {
    const std::string tag = "# picture: ";
    std::istringstream in(script);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(tag, 0) == 0) return line.substr(tag.size());
    return {};
}

std::string hex(unsigned char byte) {
    const char* digits = "0123456789ABCDEF";
    return {'0', 'x', digits[byte >> 4], digits[byte & 15]};
}

// Where two files first part, and their lengths.
std::string firstDifference(const std::string& written, const std::string& golden) {
    size_t at = 0;
    while (at < written.size() && at < golden.size() && written[at] == golden[at]) ++at;
    std::ostringstream report;
    report << "first at byte offset " << at << " (written " << written.size() << " bytes, golden "
           << golden.size() << " bytes";
    if (at < written.size() && at < golden.size())
        report << "; written " << hex(static_cast<unsigned char>(written[at])) << " where the golden has "
               << hex(static_cast<unsigned char>(golden[at]));
    report << ")";
    return report.str();
}

// What to do about a golden the program no longer writes.
std::string regenerationAdvice(const std::string& name) {
    return "A golden picture is fixed by the program's defined behaviour: a difference means that the "
           "program's output changed. Regenerate it only when the new output is the defined behaviour, with\n"
           "    tests/golden/regenerate.sh -b BUILD_DIR " +
           name + "\nand state in the commit message why the picture had to change.";
}

// How the program computes its rows: the same bytes come out whichever way.
struct RowSettings {
    const char* name;
    const char* threads;  // QUORVANE_THREADS, or nullptr to leave the environment as it is
    const char* simd;     // QUORVANE_SIMD, likewise
};

const RowSettings kRowSettings[] = {
    {"default", nullptr, nullptr},
    {"scalar_on_the_drawing_thread", "0", "off"},
    {"three_workers_sse2", "3", "sse2"},
};

class GoldenPicture : public ::testing::TestWithParam<std::tuple<std::string, RowSettings>> {};

TEST_P(GoldenPicture, IsWrittenByteForByte) {
    const auto& [name, settings] = GetParam();
    const fs::path script = kGoldenDir / (name + ".txt"), golden = kGoldenDir / (name + ".bmp");
    const std::string picture = pictureNameIn(readFile(script));
    ASSERT_FALSE(picture.empty()) << script << " has no \"# picture: FILE\" line naming the file it writes";
    ASSERT_TRUE(fs::exists(golden)) << golden << " is missing.\n" << regenerationAdvice(name);

    testing::TempDir dir;
    const auto setRowSettings = [&settings = settings] {
        if (settings.threads) setenv("QUORVANE_THREADS", settings.threads, 1);
        if (settings.simd) setenv("QUORVANE_SIMD", settings.simd, 1);
        return 0;
    };
    const testing::Outcome outcome = testing::runBatchChild(script.string(), dir.path, setRowSettings);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err.find("QUORVANE_"), std::string::npos) << "the row settings were not taken:\n"
                                                                << outcome.err;
    ASSERT_TRUE(fs::exists(dir.path / picture)) << script << " wrote no " << picture << "; it told:\n"
                                                << outcome.err;
    const std::string written = readFile(dir.path / picture);
    const std::string expected = readFile(golden);
    if (written != expected)
        ADD_FAILURE() << "tests/golden/pictures/" << name << ".bmp differs from the picture "
                      << "tests/golden/pictures/" << name << ".txt wrote (rows computed "
                      << settings.name << "), " << firstDifference(written, expected) << ".\n"
                      << regenerationAdvice(name);
}

INSTANTIATE_TEST_SUITE_P(Goldens, GoldenPicture,
                         ::testing::Combine(::testing::ValuesIn(goldenNames()), ::testing::ValuesIn(kRowSettings)),
                         [](const ::testing::TestParamInfo<GoldenPicture::ParamType>& info) {
                             return std::get<0>(info.param) + "_" + std::get<1>(info.param).name;
                         });

// Every golden is a bitmap any viewer reads the same way: a core header whose size field is
// the header and all rows, and the whole file (or, for a stopped render, the header and
// whole rows only).
class GoldenFile : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenFile, IsAWellFormedBitmap) {
    const std::string bytes = readFile(kGoldenDir / (GetParam() + ".bmp"));
    const testing::BitmapHeader header = testing::readBitmapHeader(bytes);
    ASSERT_TRUE(header.hasHeader);
    EXPECT_EQ(header.pixelOffset, 26u);
    EXPECT_EQ(header.headerSize, 12u);
    EXPECT_EQ(header.planes, 1u);
    EXPECT_EQ(header.bitsPerPixel, 24u);
    EXPECT_EQ(header.fileSize, 26 + header.height * header.rowBytes());
    EXPECT_LE(bytes.size(), header.fileSize);
    EXPECT_EQ((bytes.size() - 26) % header.rowBytes(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Goldens, GoldenFile, ::testing::ValuesIn(goldenNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// ---- The independent render ----

// The ramp's levels (red, green, blue); levels 15 to 29 repeat 0 to 14, level 30 is black.
double rampLevel(int channel, int level) {
    static const double kLevels[15][3] = {
        {0, 0, 0},   {1, .5, .5}, {0, 1, 1}, {.5, 0, .5}, {1, 1, 0},  {0, .5, .5}, {1, 0, 1},  {.5, 1, .5},
        {1, 0, 0},   {.5, .5, 1}, {0, 1, 0}, {1, .5, .5}, {0, 0, 1},  {.5, .5, 0}, {1, 1, 1},
    };
    return level >= 30 ? 0 : kLevels[level % 15][channel];
}

// Applications of the map until the image leaves the circle of squared radius 20, at most
// 32767.
int count(double x, double y) {
    int n = 0;
    double r2;
    do {
        ++n;
        const double xn = ((x * x) * (1 - (0.9 * y)) - (y * y) * (1 - (0.9 * x))) + (-0.7);
        const double yn = ((2 * y) * x) + 0.27;
        x = xn;
        y = yn;
        r2 = (x * x) + (y * y);
    } while (r2 < 20 && n < 32767);
    return n;
}

// The stored blue, green, red of a count: the damped count picks a level and the channels
// run linearly towards the next one, each rounded to the nearest whole number, halves to
// even.
void appendColour(std::string& bytes, int n) {
    double d = n - 1;
    d = d * std::exp(-d / 280);
    int level = static_cast<int>(std::floor(d / 5));
    double frac = d - level * 5;
    if (level > 28) level = 29, frac = 1;
    for (int channel : {2, 1, 0}) {
        const double low = rampLevel(channel, level), high = rampLevel(channel, level + 1);
        const double value = low * 255 + std::floor(((high - low) * 255) * frac / 5);
        bytes += static_cast<char>(static_cast<unsigned char>(std::nearbyint(value)));
    }
}

void appendLittleEndian(std::string& bytes, uint32_t value, int size) {
    for (int b = 0; b < size; ++b) bytes += static_cast<char>((value >> (8 * b)) & 0xFF);
}

// A view chosen by typing its centre and amplification before the first render: picture 1
// is replaced by the start-up view's size divided by the amplification, around the centre.
struct TypedView {
    std::string golden;
    int size;
    const char* xcenter;
    const char* ycenter;
    const char* amplification;
};

void PrintTo(const TypedView& view, std::ostream* out) { *out << view.golden; }

// The whole file of a saved render of `view`: the header, then the rows from the bottom up,
// each pixel blue, green, red, each row filled with zeros to a multiple of four bytes.
std::string independentPicture(const TypedView& view) {
    const double xc = std::strtod(view.xcenter, nullptr), yc = std::strtod(view.ycenter, nullptr);
    const double amplification = std::strtod(view.amplification, nullptr);
    const double bw = 1.8 - -2.8, bh = 2.3 - -2.3;  // the start-up view's size
    const double xstr = xc - (bw / 2) / amplification, xend = xc + (bw / 2) / amplification;
    const double ystr = yc - (bh / 2) / amplification, yend = yc + (bh / 2) / amplification;
    const int w = view.size, h = view.size;
    const double dx = (xend - xstr) / w, dy = (yend - ystr) / h;
    const uint32_t fill = static_cast<uint32_t>(w % 4), rowBytes = 3 * static_cast<uint32_t>(w) + fill;

    std::string bytes = "BM";
    appendLittleEndian(bytes, 26 + static_cast<uint32_t>(h) * rowBytes, 4);
    appendLittleEndian(bytes, 0, 4);
    appendLittleEndian(bytes, 26, 4);
    appendLittleEndian(bytes, 12, 4);
    appendLittleEndian(bytes, static_cast<uint32_t>(w), 2);
    appendLittleEndian(bytes, static_cast<uint32_t>(h), 2);
    appendLittleEndian(bytes, 1, 2);
    appendLittleEndian(bytes, 24, 2);
    for (int row = h - 1; row >= 0; --row) {
        for (int column = 0; column < w; ++column)
            appendColour(bytes, count(xstr + column * dx, ystr + row * dy));
        bytes.append(fill, '\0');
    }
    return bytes;
}

class GoldenOfATypedView : public ::testing::TestWithParam<TypedView> {};

TEST_P(GoldenOfATypedView, EqualsAnIndependentRender) {
    const TypedView& view = GetParam();
    const std::string golden = readFile(kGoldenDir / (view.golden + ".bmp"));
    const std::string independent = independentPicture(view);
    EXPECT_TRUE(golden == independent)
        << "tests/golden/pictures/" << view.golden << ".bmp differs from the picture computed here from the "
        << "definition of the map, the colour ramp and the file layout, " << firstDifference(independent, golden)
        << ". The golden is wrong, or this computation is.";
}

// The four row paddings, the deep view, where the counts run to some thousands, and the
// capped view, where most pixels reach the cap beside others that leave at odd and even
// passes.
INSTANTIATE_TEST_SUITE_P(Goldens, GoldenOfATypedView,
                         ::testing::Values(TypedView{"row_padding_5", 5, "-0.5", "0", "1"},
                                           TypedView{"row_padding_6", 6, "-0.5", "0", "1"},
                                           TypedView{"row_padding_7", 7, "-0.5", "0", "1"},
                                           TypedView{"row_padding_8", 8, "-0.5", "0", "1"},
                                           TypedView{"deep_view", 24, "0.43059821276", "-0.15730391281",
                                                     "460000000"},
                                           TypedView{"capped_view", 45, "-0.503490419104740081",
                                                     "0.134530432408552245", "4600000000000000"}),
                         [](const ::testing::TestParamInfo<TypedView>& info) { return info.param.golden; });

}  // namespace
}  // namespace quorvane
