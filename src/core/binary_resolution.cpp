/*
 * Finds the login shell and where command-line tools are installed. resolve_binary_path tries
 * quick file checks first (an environment override, the application's own bin folder, fixed
 * folders) and only then starts programs: `which`, found on this process's PATH, and the login
 * shell's `command -v`. Those programs run through capture_output, which starts the child with
 * spawn_process, drains its standard error on a second thread while reading standard output, and
 * then reaps it. Output from those programs counts only when, once trimmed, it names an existing
 * path.
 */
#include "core/binary_resolution.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <thread>

#include "core/process_manager.hpp"
#include "core/utf8.hpp"

namespace quillary::core {

namespace {

// An entry exists after following links; a directory or a file without
// execute permission counts too.
bool exists(const std::string& path) {
  struct stat st {};
  // The empty check matters because trimming blank output yields an empty path.
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// Removes white space at both ends, such as the line feed `which` prints after a path; the
// unsigned char parameter keeps bytes above 0x7F from reaching isspace as negative values.
std::string trim(std::string text) {
  auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), space));
  // base() of the reverse iterator points just past the last non-space byte, so everything from
  // there on is erased; an all-space string was already emptied by the first erase.
  text.erase(std::find_if_not(text.rbegin(), text.rend(), space).base(), text.end());
  return text;
}

// Reads the shell field for the real user id with the reentrant getpwuid_r; a failed lookup, or a
// missing or empty field, gives nothing.
std::optional<std::string> user_database_shell() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system sets no size limit, so 16384 bytes are used then.
  std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
  passwd entry{};
  passwd* result = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 &&
      result != nullptr && result->pw_shell != nullptr && result->pw_shell[0] != '\0') {
    return std::string(result->pw_shell);
  }
  return std::nullopt;
}

// A lookup that prints nothing, or prints something that is not an existing path, yields nothing,
// so the caller moves on to its next method.
std::optional<std::string> existing_output(const std::vector<std::string>& argv) {
  auto output = capture_output(argv);
  if (!output) {
    return std::nullopt;
  }
  std::string path = trim(*output);
  return exists(path) ? std::optional(path) : std::nullopt;
}

// The first executable `program` in the folders of $PATH.
std::optional<std::string> find_on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  // Without PATH, /usr/bin and then /bin are searched.
  const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (true) {
    const std::size_t end = dirs.find(':', start);
    // For the last folder, end is npos and substr takes the rest of the string.
    std::string dir = dirs.substr(start, end == std::string::npos ? end : end - start);
    // An empty entry, from a leading, trailing or doubled colon, stands for the current directory.
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (end == std::string::npos) {
      return std::nullopt;
    }
    start = end + 1;
  }
}

}  // namespace

// Each candidate must pass access(X_OK) for this process; /bin/sh is returned without any check as
// the last resort.
std::string login_shell() {
  if (::access("/bin/zsh", X_OK) == 0) {
    return "/bin/zsh";
  }
  if (auto shell = user_database_shell(); shell && ::access(shell->c_str(), X_OK) == 0) {
    return *shell;
  }
  if (const char* shell = std::getenv("SHELL"); shell != nullptr && ::access(shell, X_OK) == 0) {
    return shell;
  }
  return "/bin/sh";
}

std::vector<std::string> login_shell_argv(const std::string& command_text) {
  return {login_shell(), "-lc", command_text};
}

std::optional<std::string> capture_output(const std::vector<std::string>& argv) {
  SpawnOptions options;
  options.argv = argv;
  auto child = spawn_process(options);
  if (!child) {
    return std::nullopt;
  }
  // Standard input is closed at once, so a child that reads it sees end of file instead of
  // waiting.
  auto& handle = *child.value();
  ::close(handle.take_stdin());
  // Standard error is read and thrown away so that it never fills up.
  int err_fd = handle.take_stderr();
  // Reading standard error on its own thread while this thread reads standard output avoids a
  // deadlock in which the child blocks on a full error pipe and never closes its output.
  std::thread drain([err_fd] {
    char buffer[4096];
    while (::read(err_fd, buffer, sizeof buffer) > 0) {
    }
    ::close(err_fd);
  });
  int out_fd = handle.take_stdout();
  std::string output;
  char buffer[8192];
  // The loop stops at end of file; EINTR retries, and any other read error ends reading with what
  // was gathered so far.
  for (ssize_t n = 0; (n = ::read(out_fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out_fd);
  // The drain thread is joined before the wait. The exit status is discarded, so a command that
  // fails still returns its output.
  drain.join();
  (void)wait_for_exit(handle);
  return utf8_lossy(output);
}

std::optional<std::string> resolve_binary_path(const std::string& name) {
  // The override variable is the upper-cased name plus _BIN: "codex" gives CODEX_BIN. It is used
  // only when it is valid UTF-8 and names an existing entry.
  std::string variable = name + "_BIN";
  std::transform(variable.begin(), variable.end(), variable.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (const char* override_path = std::getenv(variable.c_str());
      override_path != nullptr && is_valid_utf8(override_path) && exists(override_path)) {
    return std::string(override_path);
  }
  if (const char* home = std::getenv("HOME"); home != nullptr) {
    std::string own = std::string(home) + "/.local/share/Quillary/bin/" + name;
    if (exists(own)) {
      return own;
    }
  }
  // These folders are checked in this order; the first existing entry wins.
  for (const char* folder : {"/opt/homebrew/bin/", "/usr/local/bin/", "/usr/bin/"}) {
    std::string candidate = folder + name;
    if (exists(candidate)) {
      return candidate;
    }
  }
  // `which` on the application's own search path.
  if (auto which = find_on_path("which")) {
    if (auto found = existing_output({*which, name})) {
      return found;
    }
  }
  // This is the slowest step, since it starts a login shell whose startup files may extend the
  // search path.
  if (auto found = existing_output(login_shell_argv("command -v " + name))) {
    return found;
  }
  return std::nullopt;
}

}  // namespace quillary::core
