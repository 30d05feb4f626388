#pragma once
// What the poster and movie commands share: their options split from the file names, whole
// numbers and sizes read exactly, the view named by a saved picture or by a typed centre
// and amplification, the workers and instruction set, and the interrupt that stops them.

#include <atomic>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <signal.h>

#include "engine/refusal.h"
#include "engine/row_pipeline.h"

namespace quorvane::batch {

// A whole text as one number of the type, or nothing.
template <typename Number>
std::optional<Number> numberOf(const std::string& text) {
    Number value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || text.empty()) return std::nullopt;
    if constexpr (std::is_floating_point_v<Number>)
        if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// An option that takes a value, and where it goes.
struct ValuedOption {
    const char* name;
    std::optional<std::string>* value;
};

// Splits the arguments into the options (--name VALUE or --name=VALUE), --help and the
// file names. Each parser here gives nothing, or the refusal of what is wrong: a clause the
// command ends.
std::optional<Refusal> splitArguments(const std::vector<std::string>& args,
                                      const std::vector<ValuedOption>& options,
                                      std::vector<std::string>& files, bool& help);

// WIDTHxHEIGHT (one number: a square) as two whole numbers.
std::optional<Refusal> parseSides(const std::string& text, int64_t& width, int64_t& height);

// The centre and amplification named by a picture file's name,
// "PREFIX.picture.width.amplification.Xcentre.Ycentre.BMP" (directory and prefix ignored).
struct NamedView {
    // Infinite where the name holds a number beyond the double range.
    double xcenter = 0, ycenter = 0, amplification = 0;
    std::string xcenterText, ycenterText;  // the centre's digits as the name gives them
    std::string amplificationText;
};
std::optional<NamedView> viewFromPictureName(const std::string& path);

// The view a command names: from a picture's name (fromOption, e.g. --from), or a typed
// centre and amplification; the centre's digits as given.
struct NamedTarget {
    double xcenter = 0, ycenter = 0, amplification = 0;
    std::string xcenterText, ycenterText;
    // The amplification's text where it is beyond the doubles' range (amplification is
    // then infinite): only a deep poster draws it.
    std::string wideAmplificationText;
};
std::optional<Refusal> parseTarget(const char* fromOption, const std::optional<std::string>& from,
                                   const std::optional<std::string>& centre,
                                   const std::optional<std::string>& amplification,
                                   NamedTarget& target);

// --threads and --simd into the options.
std::optional<Refusal> parsePipelineOptions(const std::optional<std::string>& threads,
                                            const std::optional<std::string>& simd,
                                            PipelineOptions& options);

// Set by SIGINT, SIGTERM and SIGHUP (a closed terminal, taken as SIGTERM) while an
// InterruptGuard lives.
extern std::atomic<bool> interrupted;

class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction old_[3] {};
};

}  // namespace quorvane::batch
