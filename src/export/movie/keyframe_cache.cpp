// The keyframe folder: names, reading and writing.
#include "export/movie/keyframe_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/map.h"
#include "export/poster_formats.h"
#include "export/replacing_file.h"

namespace quorvane::movie {
namespace {

// FNV-1a, 64 bits: a short stable name for a centre whose texts may run to hundreds of digits.
uint64_t hashOf(const std::string& text) {
    // The standard FNV-1a start value and prime; the product wraps modulo 2^64. Changing either,
    // or the order of the two steps, renames every keyframe, and those already saved would no
    // longer be found.
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// "WIDTHxHEIGHT.npy" as two sides, or nothing.
std::optional<std::pair<int, int>> sizeOfName(const std::string& rest) {
    int width = 0, height = 0;
    const char* p = rest.data();
    const char* end = rest.data() + rest.size();
    auto parsed = std::from_chars(p, end, width);
    // The end is tested before the character is read. For "640x480.npy" the first number stops at
    // "x", the second at ".npy", and anything after that ending is refused. A number too large for
    // int fails through `ec`.
    if (parsed.ec != std::errc() || parsed.ptr == end || *parsed.ptr != 'x') return std::nullopt;
    parsed = std::from_chars(parsed.ptr + 1, end, height);
    if (parsed.ec != std::errc() || std::string(parsed.ptr, end) != ".npy") return std::nullopt;
    if (width < 1 || height < 1) return std::nullopt;
    return std::make_pair(width, height);
}

}  // namespace

std::optional<KeyframeCounts> readKeyframe(const std::string& path, int width, int height) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // The header must equal, byte for byte, the one save writes for this size, so a file whose
    // contents disagree with its name is refused.
    const std::string header = npyHeader(width, height);
    std::string read(header.size(), '\0');
    if (!in.read(read.data(), static_cast<std::streamsize>(read.size())) || read != header)
        return std::nullopt;
    KeyframeCounts keyframe;
    keyframe.width = width;
    keyframe.height = height;
    const size_t count = static_cast<size_t>(width) * height;
    std::vector<uint8_t> bytes(2 * count);
    // The data must have exactly the expected length: a short file fails the read, a longer one
    // fails the test for the end.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())) ||
        in.peek() != std::char_traits<char>::eof())
        return std::nullopt;
    keyframe.counts.resize(count);
    for (size_t k = 0; k < count; ++k) {
        // Low byte first, as save writes it: 0x2C, 0x01 is 300. The cast to int16_t turns 0xFFFF
        // into -1, which the range test below refuses.
        const auto value = static_cast<int16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
        if (value < 1 || value > kMaxCount) return std::nullopt;
        keyframe.counts[k] = value;
    }
    // Runs once all counts are in place; the file itself holds only the header and the counts.
    measureCounts(keyframe);
    return keyframe;
}

std::string KeyframeCache::prepare() const {
    // mkdir makes only the last folder of the path, so a missing parent ends in the message at the
    // bottom. EEXIST is also given for a plain file, hence the stat, which follows a link to a
    // folder.
    if (::mkdir(folder_.c_str(), 0777) == 0 || errno == EEXIST) {
        struct stat status {};
        if (::stat(folder_.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return {};
        return "the keyframe folder \"" + folder_ + "\" is there but is not a folder";
    }
    return "the keyframe folder \"" + folder_ + "\" could not be made: " + std::strerror(errno);
}

std::string KeyframeCache::prefixOf(const KeyframeKey& key) const {
    // An amplification beyond the doubles' range by its text, every other by its 17 digits.
    char amplification[32];
    // 17 significant digits tell any two different doubles apart.
    std::snprintf(amplification, sizeof amplification, "%.17g", key.amplification.value());
    // The comma keeps centres such as "1", "23" and "12", "3" from joining into the same text.
    char text[48];
    std::snprintf(text, sizeof text, "%016llx-",
                  static_cast<unsigned long long>(hashOf(key.xcenter + "," + key.ycenter)));
    return text + (key.amplification.wide() ? key.amplification.wideText() : std::string(amplification)) +
           (key.deep ? "-deep-" : "-double-");
}

std::string KeyframeCache::pathOf(const KeyframeKey& key, int width, int height) const {
    return folder_ + "/" + prefixOf(key) + std::to_string(width) + "x" + std::to_string(height) + ".npy";
}

std::optional<KeyframeCounts> KeyframeCache::find(const KeyframeKey& key, int frameWidth,
                                                  int frameHeight) const {
    const int width = kOversize * frameWidth, height = kOversize * frameHeight;
    // A keyframe of exactly the wanted size is taken without scanning the folder.
    if (auto own = readKeyframe(pathOf(key, width, height), width, height)) return own;
    const std::string prefix = prefixOf(key);
    std::optional<KeyframeCounts> best;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty loop, and so no keyframe,
    // instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const auto size = sizeOfName(name.substr(prefix.size()));
        if (!size || !keyframeFits(size->first, size->second, frameWidth, frameHeight)) continue;
        // Of the keyframes that fit, the one with the fewest pixels wins. The products are taken
        // in 64 bits, as two int sides can overflow. `best` changes only after a successful read,
        // so a damaged smaller file does not displace a good larger one.
        if (best && int64_t{size->first} * size->second >= int64_t{best->width} * best->height) continue;
        if (auto read = readKeyframe(entry.path().string(), size->first, size->second)) best = std::move(read);
    }
    return best;
}

std::string KeyframeCache::save(const KeyframeKey& key, const KeyframeCounts& keyframe) const {
    const std::string path = pathOf(key, keyframe.width, keyframe.height);
    ReplacingFile file;
    std::string reason = file.open(path);
    if (reason.empty()) {
        const std::string header = npyHeader(keyframe.width, keyframe.height);
        reason = file.write(reinterpret_cast<const uint8_t*>(header.data()), header.size());
        std::vector<uint8_t> bytes(2 * keyframe.counts.size());
        for (size_t k = 0; k < keyframe.counts.size(); ++k) {
            // Split by shifts, so the file is the same whatever the machine's byte order.
            const auto value = static_cast<uint16_t>(keyframe.counts[k]);
            bytes[2 * k] = static_cast<uint8_t>(value);
            bytes[2 * k + 1] = static_cast<uint8_t>(value >> 8);
        }
        if (reason.empty()) reason = file.write(bytes.data(), bytes.size());
        // commit is reached only when both writes succeeded; the first failure is the one
        // reported.
        if (reason.empty()) reason = file.commit();
    }
    if (reason.empty()) return {};
    return "the keyframe \"" + path + "\" could not be written: " + reason;
}

}  // namespace quorvane::movie
