#include "ui/default_directory.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>

namespace quorvane {
namespace {

std::string withSeparator(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// The variable's value, or nothing when it is not set or empty.
std::optional<std::string> valueOf(const EnvironmentLookup& environment, const char* name) {
    if (const char* value = environment(name); value && *value) return std::string(value);
    return std::nullopt;
}

std::string homeDirectory(const EnvironmentLookup& environment) {
    if (auto home = valueOf(environment, "HOME")) return *home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

bool isDirectory(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

std::string_view withoutLeadingBlanks(std::string_view text) {
    const size_t start = text.find_first_not_of(" \t");
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

// The folder a line of user-dirs.dirs gives as the pictures folder, in the file's own form
// (the one the xdg-user-dirs tools write and a shell reads):
//     XDG_PICTURES_DIR="$HOME/Bilder"    or    XDG_PICTURES_DIR="/an/absolute/path"
// A backslash takes the next character as it is. Any other line gives nothing.
std::optional<std::string> picturesFolderOfLine(std::string_view line, const std::string& home) {
    constexpr std::string_view kKey = "XDG_PICTURES_DIR";
    line = withoutLeadingBlanks(line);
    if (line.substr(0, kKey.size()) != kKey) return std::nullopt;
    line = withoutLeadingBlanks(line.substr(kKey.size()));
    if (line.empty() || line.front() != '=') return std::nullopt;
    line = withoutLeadingBlanks(line.substr(1));
    if (line.empty() || line.front() != '"') return std::nullopt;
    line.remove_prefix(1);

    std::string folder;
    constexpr std::string_view kHome = "$HOME";
    if (line.substr(0, kHome.size()) == kHome) {
        folder = home.substr(0, home.find_last_not_of('/') + 1);  // "/" gives "", not "//"
        line.remove_prefix(kHome.size());
        if (!line.empty() && line.front() != '/' && line.front() != '"') return std::nullopt;
    } else if (line.empty() || line.front() != '/') {
        return std::nullopt;  // neither under $HOME nor absolute
    }
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') return folder.empty() ? "/" : folder;
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        folder += line[i];
    }
    return std::nullopt;  // no closing quote
}

// The pictures folder user-dirs.dirs names; the last such line counts, as in a shell.
std::optional<std::string> picturesFolderOfUserDirs(const EnvironmentLookup& environment,
                                                    const std::string& home) {
    const std::filesystem::path config =
        valueOf(environment, "XDG_CONFIG_HOME").value_or(home + "/.config");
    std::ifstream file(config / "user-dirs.dirs");
    std::optional<std::string> folder;
    for (std::string line; std::getline(file, line);)
        if (auto found = picturesFolderOfLine(line, home)) folder = std::move(found);
    return folder;
}

}  // namespace

std::string defaultPictureDirectory(const EnvironmentLookup& environment) {
    if (auto pictures = valueOf(environment, "XDG_PICTURES_DIR")) return withSeparator(*pictures);
    const std::string home = homeDirectory(environment);
    if (auto folder = picturesFolderOfUserDirs(environment, home); folder && isDirectory(*folder))
        return withSeparator(*folder);
    const std::filesystem::path pictures = std::filesystem::path(home) / "Pictures";
    if (isDirectory(pictures)) return withSeparator(pictures.string());
    return withSeparator(home);
}

std::string defaultPictureDirectory() {
    return defaultPictureDirectory([](const char* name) { return std::getenv(name); });
}

}  // namespace quorvane
