// The MPFR-backed real of the deep render.
#include "engine/deep/real.h"

#include <gmp.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <cstdio>
#include <string>

namespace quorvane::deep {
namespace {

// Gives a result the larger operand precision: 128 and 200 bits make 200, so the wider operand is
// not cut down before the operation rounds.
long widerOf(const Real& a, const Real& b) { return std::max(a.bits(), b.bits()); }

// GMP ends the program when its memory cannot be had; these give the render a
// std::bad_alloc instead, which it reports as memory that could not be had.
void* allocateOrThrow(size_t bytes) {
    // A null return counts as failure only for a nonzero size, since malloc(0) may return null.
    void* memory = std::malloc(bytes);
    if (!memory && bytes > 0) throw std::bad_alloc();
    return memory;
}
void* reallocateOrThrow(void* old, size_t, size_t bytes) {
    // A failed realloc leaves the old block allocated, so its owner can still release it after the
    // throw.
    void* memory = std::realloc(old, bytes);
    if (!memory && bytes > 0) throw std::bad_alloc();
    return memory;
}
void release(void* memory, size_t) { std::free(memory); }

// Installed before the first deep value is made.
void allocateWithExceptions() {
    // The static's initializer runs once, even with several threads. Constructors call this before
    // mpfr_init2, because a block obtained from one allocator must not be resized or freed by
    // another.
    static const bool installed = [] {
        mp_set_memory_functions(allocateOrThrow, reallocateOrThrow, release);
        return true;
    }();
    (void)installed;
}

// Turns away leading spaces and words such as "nan", which mpfr_strtofr would otherwise accept.
bool startsNumber(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'; }

}  // namespace

// A precision is kept within what MPFR can hold: one worked out from a value that is not a
// number must not become an allocation of any size.
Real::Real(long bits) {
    allocateWithExceptions();
    mpfr_init2(value_, std::clamp<long>(bits, MPFR_PREC_MIN, kMaxBits));
    // mpfr_init2 leaves the value NaN, so a fresh Real is set to +0 here.
    mpfr_set_zero(value_, 1);
}

Real::Real(double value, long bits) : Real(bits) { mpfr_set_d(value_, value, MPFR_RNDN); }

Real::Real(const Real& other) {
    allocateWithExceptions();
    // Taking the source's precision makes the copy exact.
    mpfr_init2(value_, mpfr_get_prec(other.value_));
    mpfr_set(value_, other.value_, MPFR_RNDN);
}

// Builds a zero of the same precision and swaps, so the moved-from object still owns a valid value
// for its destructor to clear.
Real::Real(Real&& other) noexcept : Real(other.bits()) { mpfr_swap(value_, other.value_); }

Real& Real::operator=(const Real& other) {
    // mpfr_set_prec discards the old value, so a self-assignment without this test would leave
    // NaN.
    if (this != &other) {
        mpfr_set_prec(value_, mpfr_get_prec(other.value_));
        mpfr_set(value_, other.value_, MPFR_RNDN);
    }
    return *this;
}

Real& Real::operator=(Real&& other) noexcept {
    // The source takes over this object's former value and precision, and clears them when it is
    // destroyed.
    mpfr_swap(value_, other.value_);
    return *this;
}

Real::~Real() { mpfr_clear(value_); }

Real Real::withBits(long bits) const {
    Real result(bits);
    mpfr_set(result.value_, value_, MPFR_RNDN);
    return result;
}

Real Real::scaled(long exponent) const {
    Real result(bits());
    mpfr_mul_2si(result.value_, value_, exponent, MPFR_RNDN);
    return result;
}

// Scaling happens in MPFR's much wider exponent range before the rounding to double: 2^-1100 with
// exponent 1100 gives 1.0.
double Real::scaledDouble(long exponent) const { return scaled(exponent).toDouble(); }

long Real::exponent() const {
    // Infinities and NaN take this path as well as zero. For regular values, 1.0 has exponent 1.
    if (!mpfr_regular_p(value_)) return mpfr_get_emin();
    return static_cast<long>(mpfr_get_exp(value_));
}

std::optional<Real> Real::read(std::string_view text, long bits) {
    // mpfr_strtofr needs a terminated string, which a string_view does not promise.
    const std::string copy(text);
    if (copy.empty() || !startsNumber(copy[0])) return std::nullopt;
    Real result(bits);
    char* end = nullptr;
    mpfr_strtofr(result.value_, copy.c_str(), &end, 10, MPFR_RNDN);
    // The whole text must be consumed, so "1.5x" and a lone "-" give nothing; the second test
    // rejects "-inf", which passes the first-character check.
    if (end != copy.c_str() + copy.size() || !mpfr_number_p(result.value_)) return std::nullopt;
    return result;
}

// GCC 12 reports overlapping copies inside std::string's inlined appends here that cannot
// happen (its bug 105329); the warning is silenced for this function only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
std::string Real::decimal(int digits) const {
    if (mpfr_zero_p(value_)) return "0";
    if (!mpfr_number_p(value_)) return mpfr_nan_p(value_) ? "nan" : "inf";
    // A count of 0 would let MPFR choose the number of digits itself.
    digits = std::max(digits, 1);
    mpfr_exp_t exp10 = 0;
    // MPFR allocates this string, so it goes back through mpfr_free_str once copied.
    char* raw = mpfr_get_str(nullptr, &exp10, 10, static_cast<size_t>(digits), value_, MPFR_RNDN);
    const bool negative = raw[0] == '-';
    std::string mantissa(raw + (negative ? 1 : 0));
    mpfr_free_str(raw);
    const std::string sign = negative ? "-" : "";
    // mantissa holds d1 d2 ... dn with value 0.d1d2...dn × 10^exp10.
    const long scientific = static_cast<long>(exp10) - 1;
    while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
    std::string body;
    // The exponent is taken after rounding, and compared with the digits asked for, not those left
    // after trimming: 1234.5 at 3 digits has exponent 3 and becomes "1.23e+03".
    if (scientific < -4 || scientific >= digits) {
        body.assign(mantissa, 0, 1);
        if (mantissa.size() > 1) {
            body.push_back('.');
            body.append(mantissa, 1, std::string::npos);
        }
        char exponent[32];
        std::snprintf(exponent, sizeof exponent, "e%c%02ld", scientific < 0 ? '-' : '+',
                      scientific < 0 ? -scientific : scientific);
        body += exponent;
    } else if (scientific < 0) {
        body.assign("0.");
        // For 0.00012 the exponent is -4, so three zeros precede "12".
        body.append(static_cast<size_t>(-scientific - 1), '0');
        body.append(mantissa);
    } else {
        const size_t whole = static_cast<size_t>(scientific) + 1;
        if (mantissa.size() <= whole) {
            // Puts back zeros trimmed from the whole part: 1200 at 5 digits is held as "12" and
            // padded to four places.
            body = mantissa + std::string(whole - mantissa.size(), '0');
        } else {
            body = mantissa.substr(0, whole) + "." + mantissa.substr(whole);
        }
    }
    return sign + body;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// The second form pastes _d onto the call, as in mpfr_add_d, and keeps a's precision: a double
// operand never widens the result.
#define QUORVANE_REAL_BINARY(op, call)                                      \
    Real operator op(const Real& a, const Real& b) {                        \
        Real result(widerOf(a, b));                                         \
        call(result.value_, a.value_, b.value_, MPFR_RNDN);                 \
        return result;                                                      \
    }                                                                       \
    Real operator op(const Real& a, double b) {                             \
        Real result(a.bits());                                              \
        call##_d(result.value_, a.value_, b, MPFR_RNDN);                    \
        return result;                                                      \
    }

QUORVANE_REAL_BINARY(+, mpfr_add)
QUORVANE_REAL_BINARY(-, mpfr_sub)
QUORVANE_REAL_BINARY(*, mpfr_mul)
QUORVANE_REAL_BINARY(/, mpfr_div)
#undef QUORVANE_REAL_BINARY

Real squareRoot(const Real& a) {
    Real result(a.bits());
    // A negative operand gives NaN.
    mpfr_sqrt(result.value_, a.value_, MPFR_RNDN);
    return result;
}

Real operator-(const Real& a) {
    Real result(a.bits());
    mpfr_neg(result.value_, a.value_, MPFR_RNDN);
    return result;
}

}  // namespace quorvane::deep
