#pragma once
// A real number of chosen binary precision: a thin owner of one MPFR value, with the few
// operations the deep render needs. Every operation rounds once, to nearest, to the
// precision of its result, which is the larger precision of its operands.

#include <mpfr.h>

#include <optional>
#include <string>
#include <string_view>

namespace quorvane::deep {

class Real {
public:
    Real() : Real(kMinBits) {}
    explicit Real(long bits);
    Real(double value, long bits);
    Real(const Real& other);
    Real(Real&& other) noexcept;
    Real& operator=(const Real& other);
    Real& operator=(Real&& other) noexcept;
    ~Real();

    // The precision every deep value has at least.
    static constexpr long kMinBits = 128;
    // The precision no deep value exceeds, far beyond what the deepest view needs.
    static constexpr long kMaxBits = 1L << 20;

    long bits() const { return static_cast<long>(mpfr_get_prec(value_)); }
    // The same value rounded (or widened) to `bits`.
    Real withBits(long bits) const;
    double toDouble() const { return mpfr_get_d(value_, MPFR_RNDN); }
    // The value times 2^exponent, rounded to double: for values beyond the doubles' range.
    double scaledDouble(long exponent) const;
    // The value times 2^exponent, exactly.
    Real scaled(long exponent) const;
    bool isZero() const { return mpfr_zero_p(value_) != 0; }
    // The binary exponent e with 2^(e-1) <= |value| < 2^e; a very small number for zero.
    long exponent() const;

    // The decimal number at the start of `text` (an optional sign, digits with an optional
    // point, an optional exponent), read to `bits`; nothing when the text holds none.
    static std::optional<Real> read(std::string_view text, long bits);
    // The value with `digits` significant decimal digits, in plain or exponent notation as
    // C's %g would choose, trailing zeros dropped.
    std::string decimal(int digits) const;

    mpfr_ptr raw() { return value_; }
    mpfr_srcptr raw() const { return value_; }

    friend Real operator+(const Real& a, const Real& b);
    friend Real operator-(const Real& a, const Real& b);
    friend Real operator*(const Real& a, const Real& b);
    friend Real operator/(const Real& a, const Real& b);
    friend Real operator+(const Real& a, double b);
    friend Real operator-(const Real& a, double b);
    friend Real operator*(const Real& a, double b);
    friend Real operator/(const Real& a, double b);
    friend Real operator-(const Real& a);
    friend Real squareRoot(const Real& a);
    friend bool operator<(const Real& a, const Real& b) { return mpfr_less_p(a.value_, b.value_); }
    friend bool operator==(const Real& a, const Real& b) { return mpfr_equal_p(a.value_, b.value_); }

private:
    mpfr_t value_;
};

// The square root, rounded once to the precision of the operand.
Real squareRoot(const Real& a);

}  // namespace quorvane::deep
