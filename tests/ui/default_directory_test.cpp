// The folder the Directory box starts with, from the environment and the user's
// user-dirs.dirs, on a scratch home folder: one CTest case per line of the table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/case_names.h"
#include "support/temp_dir.h"
#include "ui/default_directory.h"

namespace quorvane {
namespace {

// Checks which picture folder defaultPictureDirectory chooses, one table row at a time. For each
// row the test builds a scratch home folder, writes the row's user-dirs.dirs if it has one, and
// passes a lookup over a map in place of the real environment. The scratch path differs from run
// to run, so the rows write "@" for it and expanded() fills it in, both in the inputs and in the
// expected answer.
struct DirectoryCase {
    const char* description;
    // Environment variables; "@" in a value stands for the scratch folder. HOME is @/home
    // unless given.
    std::map<std::string, std::string> environment;
    std::vector<std::string> folders;  // made under the scratch folder
    // Empty when the row has no such file; nothing is written then and userDirs is not used.
    std::string userDirsFile;          // where user-dirs.dirs is written, under the scratch folder
    std::string userDirs;              // its text
    std::string expected;              // "@" is the scratch folder
};

// Where the file is looked for while XDG_CONFIG_HOME is not set. One row sets that variable and
// still writes the file here, to show that it is then passed over.
const std::string kDefaultUserDirs = "home/.config/user-dirs.dirs";

// Has to stay below kDefaultUserDirs, which the rows copy: objects at namespace scope are
// initialised in the order they are written. Each expected folder ends in a slash, whether or not
// its source has one. A folder from the variable is expected even though the row does not make it
// ("@/elsewhere"), while one named in the file counts only if it exists.
const DirectoryCase kCases[] = {
    {"the variable wins over everything", {{"XDG_PICTURES_DIR", "@/elsewhere"}}, {"home/Bilder", "home/Pictures"},
     kDefaultUserDirs, "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "@/elsewhere/"},
    {"the variable is taken as it is, final slash kept", {{"XDG_PICTURES_DIR", "/srv/pictures/"}}, {}, "", "",
     "/srv/pictures/"},
    {"an empty variable counts as not set", {{"XDG_PICTURES_DIR", ""}}, {"home/Pictures"}, "", "",
     "@/home/Pictures/"},
    {"a localized folder under HOME", {}, {"home/Bilder", "home/Pictures"}, kDefaultUserDirs,
     "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
     "XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n",
     "@/home/Bilder/"},
    {"an absolute folder", {}, {"photos"}, kDefaultUserDirs, "XDG_PICTURES_DIR=\"@/photos\"\n", "@/photos/"},
    {"blanks, quotes and backslashes in the name", {}, {"home/Meine \"Bilder\" \\ 2"}, kDefaultUserDirs,
     "  XDG_PICTURES_DIR = \"$HOME/Meine \\\"Bilder\\\" \\\\ 2\"\n", "@/home/Meine \"Bilder\" \\ 2/"},
    {"the last line counts", {}, {"home/Bilder", "home/Fotos"}, kDefaultUserDirs,
     "XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_PICTURES_DIR=\"$HOME/Fotos\"\n", "@/home/Fotos/"},
    {"the named folder missing gives Pictures", {}, {"home/Pictures"}, kDefaultUserDirs,
     "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "@/home/Pictures/"},
    {"the named folder missing and no Pictures gives home", {}, {"home"}, kDefaultUserDirs,
     "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "@/home/"},
    {"a relative folder is not taken", {}, {"home/Bilder", "home/Pictures"}, kDefaultUserDirs,
     "XDG_PICTURES_DIR=\"Bilder\"\n", "@/home/Pictures/"},
    {"an unquoted or unterminated value is not taken", {}, {"home/Bilder", "home/Pictures"}, kDefaultUserDirs,
     "XDG_PICTURES_DIR=$HOME/Bilder\nXDG_PICTURES_DIR=\"$HOME/Bilder\n", "@/home/Pictures/"},
    {"a commented or other line is not taken", {}, {"home/Bilder", "home/Pictures"}, kDefaultUserDirs,
     "# XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_PICTURES_DIRS=\"$HOME/Bilder\"\n", "@/home/Pictures/"},
    {"XDG_CONFIG_HOME names the file's folder", {{"XDG_CONFIG_HOME", "@/config"}}, {"home/Bilder", "home/Fotos"},
     "config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n", "@/home/Fotos/"},
    {"with XDG_CONFIG_HOME set, ~/.config is not read", {{"XDG_CONFIG_HOME", "@/config"}},
     {"config", "home/Bilder", "home/Pictures"}, kDefaultUserDirs, "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
     "@/home/Pictures/"},
    {"HOME with a final slash", {{"HOME", "@/home/"}}, {"home/Bilder"}, kDefaultUserDirs,
     "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "@/home/Bilder/"},
    {"no file, no Pictures: home", {}, {"home"}, "", "", "@/home/"},
};

// With the root /tmp/t, "@/photos" becomes /tmp/t/photos. Every "@" is replaced, so a row cannot
// contain a literal one.
std::string expanded(const std::string& text, const std::string& root) {
    std::string result;
    for (char c : text) result += c == '@' ? root : std::string(1, c);
    return result;
}

class DefaultDirectory : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(DefaultDirectory, FollowsTheEnvironmentAndUserDirs) {
    const DirectoryCase& c = GetParam();
    const testing::TempDir scratch;
    const std::string root = scratch.path.string();
    // Parent folders are made too, so "home/Bilder" also brings the home folder into being.
    for (const std::string& folder : c.folders) std::filesystem::create_directories(scratch.path / folder);
    if (!c.userDirsFile.empty()) {
        // Opening a stream for writing does not create folders, so the file's own folder has to be
        // there first.
        std::filesystem::create_directories((scratch.path / c.userDirsFile).parent_path());
        // The temporary stream is closed at the end of the statement, so the text is in the file
        // before the folder is chosen.
        std::ofstream(scratch.path / c.userDirsFile) << expanded(c.userDirs, root);
    }
    // HOME goes in first so that a row can override it, as the one with a final slash does.
    std::map<std::string, std::string> environment = {{"HOME", root + "/home"}};
    for (const auto& [name, value] : c.environment) environment[name] = expanded(value, root);

    // Answers as getenv does: null for a name that is not set, but a pointer to an empty text for
    // a variable set to nothing, which the row on the empty variable depends on. The pointers lead
    // into the map, which stays unchanged during the call.
    const std::string chosen = defaultPictureDirectory([&](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    });
    EXPECT_EQ(chosen, expanded(c.expected, root));
}

// GoogleTest needs the names within a suite to differ, so two descriptions must not become equal
// once reduced to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DefaultDirectory, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return testing::caseName(info.param.description); });

}  // namespace
}  // namespace quorvane
