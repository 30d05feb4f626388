// quorvane-batch's script reader and runner on any bytes. A script is either refused with
// the number of its bad line, or runs to its end; every picture file it leaves is a
// complete picture, or the header and the whole rows of a stopped one; no file stays
// open.
//
// To keep each run short, scripts of more than 64 actions or 8 renders, and sizes above
// 64 pixels, are skipped. Every file goes to a scratch directory: the harness types its
// own directory first and skips scripts that type another, a file name with a '/', or a
// snapshot.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "batch/runner.h"
#include "batch/script.h"
#include "check.h"
#include "engine/text_forms.h"
#include "support/bitmap_reader.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvane;
using namespace quorvane::batch;
using quorvane::fuzz::require;
using quorvane::testing::openDescriptors;

constexpr size_t kMaxScriptBytes = 4096;
constexpr size_t kMaxActions = 64;
constexpr int kMaxRenders = 8;
constexpr double kMaxSize = 64;

// Made once, removed when the fuzzer exits; never destroyed, so it outlives that removal.
const fs::path& scratch() {
    static const fs::path* dir = [] {
        std::string name = (fs::temp_directory_path() / "quorvane-fuzz-XXXXXX").string();
        if (!mkdtemp(name.data())) std::abort();
        std::atexit([] { fs::remove_all(scratch()); });
        return new fs::path(name);
    }();
    return *dir;
}

bool worthRunning(const std::vector<Action>& actions) {
    if (actions.size() > kMaxActions) return false;
    int renders = 0;
    for (const Action& action : actions) {
        if (action.kind == ActionKind::Snapshot) return false;
        if (action.kind == ActionKind::DblClick ||
            (action.kind == ActionKind::Click && action.button == Caption::Command_Start))
            ++renders;
        if (action.kind != ActionKind::Type) continue;
        if (action.box == Box::Tdirname) return false;
        if (action.box == Box::Tflname && action.text.find('/') != std::string::npos) return false;
        if (action.box == Box::Tsize && roundHalfEven(readNumber(action.text)) > kMaxSize) return false;
    }
    return renders <= kMaxRenders;
}

Action typed(Box box, const std::string& text) {
    Action action;
    action.kind = ActionKind::Type;
    action.box = box;
    action.text = text;
    return action;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxScriptBytes) return -1;
    const std::string script(reinterpret_cast<const char*>(data), size);
    ParseResult parsed = parseScript(script);
    if (!parsed.error.empty()) {
        require(parsed.actions.empty(), "a refused script keeps actions");
        require(parsed.error.compare(0, 5, "line ") == 0 && parsed.error.find(": ") != std::string::npos,
                "a refusal without its line: " + parsed.error);
        return 0;
    }
    if (!worthRunning(parsed.actions)) return -1;

    // The scratch directory, and a small display at once: the press at the corner applies
    // the size and selects nothing.
    std::vector<Action> actions = {typed(Box::Tdirname, scratch().string() + "/"),
                                   typed(Box::Tsize, "16")};
    Action press;
    press.kind = ActionKind::Press;
    actions.push_back(press);
    actions.insert(actions.end(), parsed.actions.begin(), parsed.actions.end());

    const size_t descriptors = openDescriptors();
    {
        std::ostringstream out, err;
        Runner runner(out, err);
        require(runner.run(actions) == 0, "the run did not end with status 0");
    }
    require(openDescriptors() == descriptors, "a file was left open");
    for (const auto& entry : fs::directory_iterator(scratch())) {
        const std::string fault =
            testing::pictureFileFault(testing::readFile(entry.path()), entry.path().filename().string());
        require(fault.empty(), fault);
        fs::remove_all(entry.path());
    }
    return 0;
}
