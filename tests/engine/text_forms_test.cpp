#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "engine/amplification.h"
#include "engine/text_forms.h"

namespace quorvane {
namespace {

TEST(TextForms, SignedAndPlainForms) {
    struct Case {
        double value;
        const char* plain;
        const char* signedForm;
    };
    const Case cases[] = {
        {0, "0", " 0"},           {1, "1", " 1"},         {12, "12", " 12"},
        {500, "500", " 500"},     {-1, "-1", "-1"},       {-0.0, "0", " 0"},
        {0.25, "0.25", " 0.25"},  {-1.75, "-1.75", "-1.75"}, {0.1, "0.1", " 0.1"},
        {1e-5, "1e-05", " 1e-05"}, {-0.4999999999999999, "-0.5", "-0.5"},
        {1.0 / 3, "0.333333333333333", " 0.333333333333333"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plainText(c.value), c.plain) << c.value;
        EXPECT_EQ(signedText(c.value), c.signedForm) << c.value;
    }
    EXPECT_EQ(signedText(int16_t{499}), " 499");
    EXPECT_EQ(plainText(int16_t{-32768}), "-32768");
    EXPECT_EQ(plainText(500.0f), "500");
    EXPECT_EQ(plainText(0.1f), "0.1");  // seven digits for single precision
}

TEST(TextForms, NumberReading) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {" 0", 0},     {" 500", 500},  {"-1", -1},      {"", 0},       {"   ", 0},
        {"abc", 0},    {"12abc", 12},  {"1,5", 1},      {".5", 0.5},   {"5.", 5},
        {"+7", 7},     {"  7", 7},     {"1e-05", 1e-5}, {"2e", 2},     {"-", 0},
        {"inf", 0},    {"nan", 0},     {"0x10", 0},     {"1e999", 0},  {"-1e999", 0},
        {"\t5", 0},    {"-.25", -0.25}, {"1e-320", 1e-320},
    };
    for (const Case& c : cases) EXPECT_EQ(readNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(TextForms, EveryWrittenFormReadsBack) {
    const double values[] = {0, 500, -32768, 0.25, -1.75, 0.7, -0.92, 1e-5, 123456.789,
                             0.43059821276, -0.15730391281, 3.999};
    for (double v : values) {
        EXPECT_EQ(readNumber(signedText(v)), readNumber(plainText(v)));
        EXPECT_DOUBLE_EQ(readNumber(signedText(v)), v);
    }
    for (double whole : {0.0, 500.0, -32768.0, 40.0}) EXPECT_EQ(readNumber(signedText(whole)), whole);
}

TEST(TextForms, LocaleDoesNotChangeTheSeparator) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma installed";
    EXPECT_EQ(plainText(0.25), "0.25");
    EXPECT_EQ(readNumber("0.25"), 0.25);
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(TextForms, LeadingBlanksAndRounding) {
    EXPECT_EQ(withoutLeadingBlanks("  pics/ "), "pics/ ");
    EXPECT_EQ(withoutLeadingBlanks(""), "");
    EXPECT_EQ(withoutLeadingBlanks("a b"), "a b");
    EXPECT_EQ(roundHalfEven(readNumber("2.5")), 2);
    EXPECT_EQ(roundHalfEven(readNumber("3.5")), 4);
    EXPECT_EQ(roundHalfEven(readNumber("-0.4")), 0);
    EXPECT_EQ(roundHalfEven(readNumber(" 7")), 7);
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// An amplification beyond the doubles' range is named by its text in the number form
// (sign, digits, an exponent with its sign) and held as that text reads: the text written
// reads back to the very same value. Within the range, or with no number, there is none.
TEST(TextForms, AmplificationsBeyondTheDoublesRange) {
    const struct {
        const char* typed;
        const char* text;  // nullptr: not one beyond the range
    } cases[] = {
        {"1e600", "1e+600"},        {"1e+600", "1e+600"},   {" 2.5e1000abc", "2.5e+1000"},
        {"-3e400", "-3e+400"},      {"1.50e309", "1.5e+309"}, {"1e308", nullptr},
        {"1e-600", nullptr},        {"abc", nullptr},       {"1e9999999999", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<Amplification> a = Amplification::beyondDoubles(c.typed);
        ASSERT_EQ(a.has_value(), c.text != nullptr) << c.typed;
        if (!a) continue;
        EXPECT_EQ(a->wideText(), c.text);
        EXPECT_TRUE(std::isinf(a->value()));
        EXPECT_TRUE(*Amplification::beyondDoubles(a->wideText()) == *a) << c.typed;
    }
    // Computed ones: a double where the text falls within the range, and in order with doubles.
    const Amplification twice = Amplification::named(scaledAmplification(1e308, 1), 15);
    EXPECT_EQ(twice.wideText(), "2e+308");
    EXPECT_TRUE(Amplification::named(scaledAmplification(twice, -1), 15) == 1e308);
    EXPECT_TRUE(isAbove(twice, 1e308));
    EXPECT_FALSE(isAbove(1e308, twice));
    EXPECT_TRUE(isAbove(twice, *Amplification::beyondDoubles("-1e600")));
    EXPECT_FALSE(isAbove(twice, twice));
}

}  // namespace
}  // namespace quorvane
