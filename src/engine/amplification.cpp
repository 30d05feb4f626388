#include "engine/amplification.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/deep/deep_view.h"
#include "engine/text_forms.h"

namespace quorvane {
namespace {

// The most digits a wide amplification's text keeps: what the reading of a deep number
// holds (4096 bits) and more than any view needs; its value is always the reading of its text.
constexpr int kMostWideDigits = 1200;

}  // namespace

std::optional<Amplification> Amplification::beyondDoubles(std::string_view text) {
    if (readNumberChecked(text).kind != NumberReading::BeyondRange) return std::nullopt;
    const std::optional<deep::Real> value = deep::readWideNumber(text);
    if (!value) return std::nullopt;
    return named(*value, deep::significantDigits(text));
}

Amplification Amplification::named(const deep::Real& value, int digits) {
    const std::string text = value.decimal(std::clamp(digits, 1, kMostWideDigits));
    const NumberReading reading = readNumberChecked(text);
    if (reading.kind == NumberReading::Number) return Amplification(reading.value);
    Amplification wide;
    wide.wide_ = deep::readWideNumber(text);
    // A value that is not a number reads as none: it stays as it was, and is refused later.
    if (!wide.wide_) wide.wide_ = value;
    wide.text_ = text;
    wide.value_ = text[0] == '-' ? -INFINITY : INFINITY;
    return wide;
}

deep::Real Amplification::real(long bits) const {
    return wide_ ? *wide_ : deep::Real(value_, bits);
}

bool operator==(const Amplification& a, const Amplification& b) {
    if (a.wide() != b.wide()) return false;
    return a.wide() ? *a.wide_ == *b.wide_ : a.value_ == b.value_;
}

bool isAbove(const Amplification& a, const Amplification& b) {
    if (!a.wide() && !b.wide()) return a.value() > b.value();
    return b.real() < a.real();
}

deep::Real scaledAmplification(const Amplification& a, long exponent) {
    return a.real().scaled(exponent);
}

deep::Real wideHalfSize(double size, const deep::Real& amplification) {
    return deep::Real(size / 2, amplification.bits()) / amplification;
}

deep::Real wideHalfSize(const deep::Real& size, const deep::Real& amplification) {
    return (size / 2.0) / amplification;
}

bool halvesInReals(double baseWidth, double baseHeight, const Amplification& a) {
    if (a.wide()) return true;
    if (baseWidth == 0 || baseHeight == 0) return false;
    const auto belowNormal = [&](double size) { return !(std::fabs((size / 2) / a.value()) >= DBL_MIN); };
    return belowNormal(baseWidth) || belowNormal(baseHeight);
}

}  // namespace quorvane
