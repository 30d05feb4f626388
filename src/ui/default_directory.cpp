#include "ui/default_directory.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace quorvane {
namespace {

std::string withSeparator(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

std::string homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

}  // namespace

std::string defaultPictureDirectory() {
    if (const char* pictures = std::getenv("XDG_PICTURES_DIR"); pictures && *pictures == '/')
        return withSeparator(pictures);
    const std::filesystem::path home = homeDirectory();
    std::error_code error;
    if (std::filesystem::is_directory(home / "Pictures", error))
        return withSeparator((home / "Pictures").string());
    return withSeparator(home.string());
}

}  // namespace quorvane
