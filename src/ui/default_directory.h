#pragma once
#include <string>

namespace quorvane {

// The user's pictures folder ($XDG_PICTURES_DIR, else ~/Pictures when it exists), else the
// home folder; always ending in "/" so that a file name can follow it directly.
std::string defaultPictureDirectory();

}  // namespace quorvane
