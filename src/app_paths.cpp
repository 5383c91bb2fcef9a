/*
 * Finds the user's home and data folders and creates the drafts folder. home_dir prefers a
 * non-empty HOME and falls back to the password database entry for the current user id. data_dir
 * uses an absolute XDG_DATA_HOME or else home_dir, and ensure_drafts_dir builds on data_dir, so an
 * error from either passes straight through.
 */
#include "app_paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/utf8.hpp"

namespace quillary {

namespace {

// Joins without doubling the slash when `base` already ends in one.
std::string join(const std::string& base, const std::string& name) {
  // Both join("/a/", "b") and join("/a", "b") give "/a/b"; an empty base gives "/b".
  return !base.empty() && base.back() == '/' ? base + name : base + "/" + name;
}

std::string passwd_home() {
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 4096);
  while (true) {
    passwd entry{};
    passwd* found = nullptr;
    int err = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    // ERANGE means the entry did not fit. The buffer doubles from the hint (4096 when sysconf
    // gives no limit) until it reaches 1 MiB. After that, ERANGE falls through to the empty
    // return.
    if (err == ERANGE && buffer.size() < (1U << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // An empty string means failure to home_dir.
    if (err != 0 || found == nullptr || found->pw_dir == nullptr) {
      return {};
    }
    return found->pw_dir;
  }
}

}  // namespace

Result<std::string> home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::string(home);
  }
  std::string home = passwd_home();
  if (home.empty()) {
    return AppError::shell("could not determine the home directory");
  }
  return home;
}

Result<std::string> data_dir() {
  // Relative values are to be ignored, as if unset.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    return join(xdg, kApplicationId);
  }
  auto home = home_dir();
  if (!home) {
    return home.error();
  }
  return join(join(home.value(), ".local/share"), kApplicationId);
}

Result<std::string> ensure_drafts_dir() {
  auto data = data_dir();
  if (!data) {
    return data.error();
  }
  std::string drafts = join(data.value(), "drafts");
  std::error_code ec;
  // mkdir's 0777 is narrowed by the umask in the kernel.
  std::filesystem::create_directories(drafts, ec);
  if (ec) {
    return AppError::io(ec.value());
  }
  return core::utf8_lossy(drafts);
}

}  // namespace quillary
