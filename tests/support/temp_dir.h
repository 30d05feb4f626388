#pragma once
// A fresh, empty directory under the system's temporary folder, removed with everything in
// it when the test is done with it.
#include <filesystem>
#include <string>

namespace quorvane::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::filesystem::path path;
    // The directory as a program's directory text: its path and a closing separator.
    std::string dir() const { return path.string() + "/"; }
};

}  // namespace quorvane::testing
