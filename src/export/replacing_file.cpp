// A file written under a temporary name and renamed over its final name when complete.
#include "export/replacing_file.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// Links a path may pass through before it counts as a loop, as the system counts them.
constexpr int kMostLinks = 40;
// The temporary name keeps at most this much of the final name, so that a final name the
// file system takes leaves room for the temporary name's own marks.
constexpr size_t kNameKept = 200;

std::string folderOf(const fs::path& file) {
    const fs::path folder = file.parent_path();
    return folder.empty() ? "." : folder.string();
}

// A folder of the system's own that holds no files a program can make (such as /proc),
// named so, or the empty text.
std::string systemFolderReason(const std::string& folder) {
    struct statfs system {};
    if (::statfs(folder.c_str(), &system) != 0) return {};
    if (system.f_type != PROC_SUPER_MAGIC && system.f_type != SYSFS_MAGIC) return {};
    return "its folder \"" + folder + "\" belongs to the system's " +
           (system.f_type == PROC_SUPER_MAGIC ? "proc" : "sysfs") +
           " file system, where no file can be created";
}

// ".NAME.XXXXXXXX.part": hidden, beside the final name, unlike any name a user picks.
std::string temporaryName(const std::string& folder, const std::string& name) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char mark[17];
    std::snprintf(mark, sizeof mark, "%08llx", static_cast<unsigned long long>(random() >> 32));
    std::string temporary = ".";
    temporary.append(name, 0, kNameKept).append(".").append(mark).append(".part");
    return (fs::path(folder) / temporary).string();
}

}  // namespace

std::string followLinks(const std::string& path) {
    fs::path current = path;
    for (int links = 0; links < kMostLinks; ++links) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(current, error))) return current.string();
        const fs::path target = fs::read_symlink(current, error);
        if (error) return current.string();
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return path;
}

ReplacingFile::~ReplacingFile() { discard(); }

std::string ReplacingFile::open(const std::string& path) {
    discard();
    if (path.find('\0') != std::string::npos) return "the name holds a NUL character";
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        // A device, a FIFO or a socket takes the bytes as they come; a folder is refused
        // by the opening.
        final_ = path;
        return file_.open(path);
    }
    final_ = followLinks(path);
    const fs::path target = final_;
    const std::string folder = folderOf(target);
    const std::string name = target.filename().string();
    if (name.empty()) return std::strerror(EISDIR);
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (longest > 0 && name.size() > static_cast<size_t>(longest)) return std::strerror(ENAMETOOLONG);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = temporaryName(folder, name);
        std::string reason = file_.create(temporary);
        if (reason.empty()) {
            temporary_ = temporary;
            return {};
        }
        if (reason == std::strerror(EEXIST)) continue;
        if (std::string system = systemFolderReason(folder); !system.empty()) return system;
        return reason;
    }
    return std::strerror(EEXIST);
}

std::string ReplacingFile::roomFor(uint64_t bytes) const {
    struct statvfs system {};
    // A file system that cannot be examined is left to the writes to report.
    if (!isReplacing() || ::fstatvfs(file_.descriptor(), &system) != 0) return {};
    const uint64_t available = static_cast<uint64_t>(system.f_bavail) * system.f_frsize;
    if (bytes <= available) return {};
    return "it needs " + std::to_string(bytes) + " bytes and its file system has " +
           std::to_string(available) + " bytes free";
}

std::string ReplacingFile::write(const uint8_t* bytes, size_t count) {
    return file_.write(bytes, count);
}

std::string ReplacingFile::commit() {
    if (!isReplacing()) return file_.close();
    std::string reason = file_.sync();
    if (std::string closing = file_.close(); reason.empty()) reason = closing;
    if (reason.empty() && std::rename(temporary_.c_str(), final_.c_str()) != 0)
        reason = std::strerror(errno);
    if (reason.empty()) temporary_.clear();
    return reason;
}

std::string ReplacingFile::discard() {
    file_.close();
    if (temporary_.empty()) return {};
    const std::string temporary = std::exchange(temporary_, {});
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) return std::strerror(errno);
    return {};
}

}  // namespace quorvane
