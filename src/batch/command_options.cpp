// The options the poster and movie commands share.
#include "batch/command_options.h"

#include <fstream>
#include <iterator>
#include <regex>

#include "engine/text_forms.h"
#include "engine/view_line.h"

namespace quorvane::batch {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

namespace {

extern "C" void onInterrupt(int) { interrupted.store(true); }

}  // namespace

// A signal the program was started to ignore (a hangup under nohup, an interrupt in a
// shell's background job) stays ignored. (SIGXFSZ and SIGPIPE are ignored by the program's
// main, so that a write past the file size limit or into a closed pipe fails as any write
// does.)
InterruptGuard::InterruptGuard() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    for (size_t k = 0; k < std::size(kSignals); ++k) {
        sigaction(kSignals[k], nullptr, &old_[k]);
        if (old_[k].sa_handler == SIG_IGN) continue;
        sigaction(kSignals[k], &action, nullptr);
    }
}

InterruptGuard::~InterruptGuard() {
    for (size_t k = 0; k < std::size(kSignals); ++k) sigaction(kSignals[k], &old_[k], nullptr);
}

std::optional<Refusal> splitArguments(const std::vector<std::string>& args,
                                      const std::vector<ValuedOption>& options,
                                      std::vector<std::string>& files, bool& help) {
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        if (arg == "--help" || arg == "-h") {
            help = true;
            continue;
        }
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0 || arg == "--") {
            files.push_back(arg);
            continue;
        }
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        bool known = false;
        for (const ValuedOption& option : options) {
            if (name != option.name) continue;
            known = true;
            if (equals != std::string::npos) {
                *option.value = arg.substr(equals + 1);
            } else if (k + 1 < args.size() && args[k + 1].compare(0, 2, "--") != 0) {
                *option.value = args[++k];
            } else {
                return Refusal{"option " + name + " needs a value"};
            }
        }
        if (!known) return Refusal{"unknown option " + name};
    }
    return std::nullopt;
}

std::optional<Refusal> parseSides(const std::string& text, int64_t& width, int64_t& height) {
    const size_t by = text.find_first_of("xX");
    const auto w = numberOf<int64_t>(text.substr(0, by));
    const auto h = by == std::string::npos ? w : numberOf<int64_t>(text.substr(by + 1));
    if (!w || !h)
        return Refusal{"size \"" + text + "\" refused: give it as WIDTHxHEIGHT in whole pixels"};
    width = *w;
    height = *h;
    return std::nullopt;
}

namespace {

// A view divided by its amplification cannot have one of 0.
std::optional<Refusal> amplificationZeroRefusal(double amplification) {
    if (amplification != 0) return std::nullopt;
    return Refusal{"amplification 0 refused: the view is divided by it"};
}

// A real number as the control panel's boxes read theirs: one number in the form of the
// number reading, blanks around it allowed, an underflow the nearest double; its value and
// its text without the blanks, or nothing when the text holds anything else or a number
// beyond the double range.
std::optional<std::pair<double, std::string>> realOption(std::string_view text) {
    const std::string_view number = numberAmidBlanks(text);
    const std::optional<double> value = wholeNumber(number);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return std::pair{*value, std::string(number)};
}

// The text of an amplification beyond the doubles' range, else the empty text.
std::string wideText(const std::string& amplification) {
    const std::optional<double> value = wholeNumber(amplification);
    return value && std::isinf(*value) ? amplification : std::string();
}

// The view in the file beside a picture whose name could not hold it (its stem with
// ".view"): nothing when there is no such file; else the view goes into `target`, and the
// result holds why the file's view is refused, or no refusal.
std::optional<std::optional<Refusal>> viewBeside(const std::string& picture, NamedTarget& target) {
    const std::string path = viewFileBeside(picture);
    if (path.empty()) return std::nullopt;
    std::ifstream file(path);
    if (!file) return std::nullopt;
    std::string line;
    std::getline(file, line);
    const std::optional<ViewLine> view = readViewLine(line);
    if (!view)
        return Refusal{"\"" + path + "\" beside the picture does not hold a view line of the form \"" +
                       kViewLineForm + "\""};
    target = {*wholeNumber(view->xcenter), *wholeNumber(view->ycenter),
              *wholeNumber(view->amplification), view->xcenter, view->ycenter,
              wideText(view->amplification)};
    return std::make_optional(amplificationZeroRefusal(target.amplification));
}

}  // namespace

std::optional<Refusal> parseTarget(const char* fromOption, const std::optional<std::string>& from,
                                   const std::optional<std::string>& centre,
                                   const std::optional<std::string>& amplification,
                                   NamedTarget& target) {
    const std::string fromName = fromOption;
    if (from && (centre || amplification))
        return Refusal{"give either " + fromName + " or --centre and --amplification, not both"};
    if (from) {
        if (std::optional<std::optional<Refusal>> beside = viewBeside(*from, target)) return *beside;
        const std::optional<NamedView> named = viewFromPictureName(*from);
        if (!named)
            return Refusal{"\"" + *from + "\" does not name a view: a picture's name ends in "
                           ".picture.width.amplification.Xcentre.Ycentre.BMP"};
        if (!std::isfinite(named->xcenter) || !std::isfinite(named->ycenter))
            return Refusal{"\"" + *from + "\" names a centre beyond the double range"};
        target = {named->xcenter, named->ycenter, named->amplification, named->xcenterText,
                  named->ycenterText, wideText(named->amplificationText)};
        return amplificationZeroRefusal(named->amplification);
    }
    if (!centre || !amplification)
        return Refusal{"give the view with " + fromName +
                       " PICTURE or with --centre X,Y and --amplification A"};
    const size_t comma = centre->find(',');
    const auto x = realOption(std::string_view(*centre).substr(0, comma));
    const auto y = comma == std::string::npos ? std::nullopt
                                              : realOption(std::string_view(*centre).substr(comma + 1));
    if (!x || !y)
        return Refusal{"centre \"" + *centre + "\" refused: give it as X,Y, two finite numbers"};
    if (std::string wide = wideText(std::string(numberAmidBlanks(*amplification))); !wide.empty()) {
        target = {x->first, y->first, INFINITY, x->second, y->second, wide};
        return std::nullopt;
    }
    const auto a = realOption(*amplification);
    if (!a || a->first == 0)
        return Refusal{"amplification \"" + *amplification +
                       "\" refused: it must be a finite number other than 0"};
    target = {x->first, y->first, a->first, x->second, y->second, {}};
    return std::nullopt;
}

std::optional<Refusal> parsePipelineOptions(const std::optional<std::string>& threads,
                                            const std::optional<std::string>& simd,
                                            PipelineOptions& options) {
    if (threads) {
        const auto count = numberOf<int>(*threads);
        if (!count || *count < 0 || *count > kMaxThreads)
            return Refusal{"--threads \"" + *threads + "\" refused: a whole number from 0 to " +
                           std::to_string(kMaxThreads)};
        options.threads = *count;
    }
    if (simd) {
        const std::optional<SimdPath> path = simdPathNamed(*simd);
        if (!path) return Refusal{"--simd \"" + *simd + "\" refused: off, sse2, avx2 or avx512"};
        if (!simdPathAvailable(*path))
            return Refusal{"--simd " + *simd + " refused: this processor cannot run it"};
        options.simd = *path;
    }
    return std::nullopt;
}

std::optional<NamedView> viewFromPictureName(const std::string& path) {
    static const std::string number = "([-+]?[0-9]+(?:\\.[0-9]+)?(?:[eE][-+]?[0-9]+)?)";
    // The shortest prefix: a whole picture number and width, the amplification as
    // everything up to ".X" (it may have a fraction).
    static const std::regex name("^.*?\\.[-+]?[0-9]+\\.[0-9]+\\." + number + "\\.X" + number +
                                     "\\.Y" + number + "\\.BMP$",
                                 std::regex::icase);
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::smatch match;
    if (!std::regex_match(base, match, name)) return std::nullopt;
    NamedView view;
    // Read whole, so that a number beyond the double range shows as one (infinite).
    view.amplification = *wholeNumber(match[1].str());
    view.amplificationText = match[1].str();
    view.xcenter = *wholeNumber(match[2].str());
    view.ycenter = *wholeNumber(match[3].str());
    view.xcenterText = match[2].str();
    view.ycenterText = match[3].str();
    return view;
}

}  // namespace quorvane::batch
