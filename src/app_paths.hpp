#pragma once

#include <string>

#include "error.hpp"

namespace quillary {

// The application id: also the D-Bus name and the data folder's name.
inline constexpr const char* kApplicationId = "dev.quillary.Editor";

// HOME when set and not empty, else the user database's home directory.
Result<std::string> home_dir();

// $XDG_DATA_HOME/<application id> when XDG_DATA_HOME is set to an absolute
// path, else <home>/.local/share/<application id>. Not created here. No home
// directory is a `Shell` error.
Result<std::string> data_dir();

// <data folder>/drafts, created with its parents when missing.
Result<std::string> ensure_drafts_dir();

}  // namespace quillary
