#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "error.hpp"

namespace quillary::commands {

struct DirEntry {
  std::string name;     // empty when the name is not valid UTF-8
  std::string path;     // listed path, "/" unless it ends in one, then the name
  bool is_dir = false;  // the entry itself, links not followed
};

// Whole-file read; invalid UTF-8 becomes U+FFFD, nothing else changes.
Result<std::string> read_file(const std::string& path);

// Replaces the file's content without ever leaving it half-written: the
// text goes to a temporary file beside it, is flushed, and renamed over it.
// Mode bits and symbolic links are kept; a file with several hard links, or
// one in a directory we cannot create files in, is written in place.
Result<void> write_file(const std::string& path, const std::string& content);

// One level, in the order the system lists it, hidden entries included.
Result<std::vector<DirEntry>> read_dir(const std::string& path);

// "Untitled-" and the given seconds since the epoch (now by default).
std::string create_new_file(std::time_t now = std::time(nullptr));

// Deletes a file; a missing one is success.
Result<void> remove_file(const std::string& path);

// Removes the tree at `path` (links themselves, never their targets) and
// creates it again empty, with any missing parents.
Result<void> clear_dir(const std::string& path);

}  // namespace quillary::commands
