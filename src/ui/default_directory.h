#pragma once
// The folder the Directory box starts with: the user's pictures folder.
#include <functional>
#include <string>

namespace quorvane {

// Looks up an environment variable: its value, or null when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// $XDG_PICTURES_DIR when set; else the XDG_PICTURES_DIR line of
// $XDG_CONFIG_HOME/user-dirs.dirs (~/.config/user-dirs.dirs when XDG_CONFIG_HOME is not
// set), $HOME expanded, when that folder exists; else ~/Pictures when it exists; else the
// home folder. Always ending in "/" so that a file name can follow it directly. An empty
// variable counts as not set.
std::string defaultPictureDirectory(const EnvironmentLookup& environment);

// The same for this process's environment.
std::string defaultPictureDirectory();

}  // namespace quorvane
