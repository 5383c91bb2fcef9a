#include "commands/file_system.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "bridge/args.hpp"
#include "commands/registry.hpp"
#include "core/utf8.hpp"

namespace quillary::commands {

namespace {

// Closes a descriptor on every path out of a function.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  // Closes now and reports the error close() gives: on some file systems
  // that is where a failed write-back shows up.
  int close_checked() {
    int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
  }

 private:
  int fd_;
};

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

int open_retry(const char* path, int flags, mode_t mode = 0) {
  int fd = -1;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Writes every byte or returns the errno that stopped it (-1: no progress).
int write_all(int fd, const std::string& content) {
  const char* p = content.data();
  size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    if (n == 0) {
      return -1;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return 0;
}

AppError write_error(int err) {
  return err < 0 ? AppError::io_message("failed to write whole buffer") : AppError::io(err);
}

std::pair<std::string, std::string> split_path(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) {
    return {".", path};
  }
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Follows a chain of symbolic links to the path a plain open() would write
// to, whether or not that file exists yet.
Result<std::string> resolve_links(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      return path;
    }
    std::string target(PATH_MAX, '\0');
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) {
      return AppError::io(errno);
    }
    target.resize(static_cast<size_t>(n));
    if (target.empty() || target[0] != '/') {
      target.insert(0, split_path(path).first + "/");
    }
    path = std::move(target);
  }
  return AppError::io(ELOOP);
}

void sync_dir(const std::string& dir) {
  Fd fd(open_retry(dir.c_str(), O_RDONLY | O_DIRECTORY));
  if (fd.valid()) {
    ::fsync(fd.get());
  }
}

// A fresh file beside the target, with a name no other writer uses. New
// files get the usual 0666 less umask from the kernel; a replacement starts
// private and gets the original's mode afterwards.
int create_temp(const std::string& dir, const std::string& name, mode_t mode, std::string& out) {
  static std::atomic<uint64_t> counter{0};
  static constexpr char kDigits[] =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // Room for the dot, the suffix and the separator within NAME_MAX.
  const std::string stem = name.substr(0, 200);
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != sizeof bits) {
      bits = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
             (counter.fetch_add(1) * 0x9E3779B97F4A7C15ULL) ^ static_cast<uint64_t>(::getpid());
    }
    std::string suffix(6, '0');
    for (char& c : suffix) {
      c = kDigits[bits % 62];
      bits /= 62;
    }
    out = dir;
    out.append("/.").append(stem).append(".").append(suffix);
    int fd = open_retry(out.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
    if (fd >= 0 || errno != EEXIST) {
      return fd;
    }
  }
  errno = EEXIST;
  return -1;
}

// The system reads a path only up to its first NUL: such a path would name
// another file.
bool has_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

Result<void> write_in_place(const std::string& path, const std::string& content) {
  Fd fd(open_retry(path.c_str(), O_WRONLY | O_CREAT, 0666));
  if (!fd.valid()) {
    return AppError::io(errno);
  }
  // Reserve the space first so a full disk fails before any byte changes.
  if (!content.empty() && ::fallocate(fd.get(), 0, 0, static_cast<off_t>(content.size())) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS && errno != ENODEV && errno != ESPIPE) {
    return AppError::io(errno);
  }
  if (int err = write_all(fd.get(), content); err != 0) {
    return write_error(err);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) {
    if (::ftruncate(fd.get(), static_cast<off_t>(content.size())) != 0) {
      return AppError::io(errno);
    }
    if (::fsync(fd.get()) != 0) {
      return AppError::io(errno);
    }
  }
  if (int err = fd.close_checked(); err != 0) {
    return AppError::io(err);
  }
  return {};
}

// Writes `content` to a temporary file beside `path` and renames it over.
// Returns nullopt when the file must be written in place instead: no
// temporary file can be made there, or the replacement could not keep the
// file's owner or take its place.
std::optional<Result<void>> write_replacing(const std::string& path, const std::string& content,
                                            const struct stat* existing) {
  auto [dir, name] = split_path(path);
  std::string temp;
  Fd fd(create_temp(dir, name, existing != nullptr ? 0600 : 0666, temp));
  if (!fd.valid()) {
    int err = errno;
    if (err == EACCES || err == EPERM || err == EROFS) {
      return std::nullopt;
    }
    return AppError::io(err);
  }
  auto discard = [&] {
    fd.reset();
    ::unlink(temp.c_str());
  };
  auto fail = [&](AppError error) -> Result<void> {
    discard();
    return error;
  };
  if (existing != nullptr) {
    // Owner first: chown may clear set-id bits that chmod then restores.
    // A file of another user that we may write keeps its owner only when
    // written in place.
    if (::fchown(fd.get(), existing->st_uid, existing->st_gid) != 0) {
      discard();
      return std::nullopt;
    }
    if (::fchmod(fd.get(), existing->st_mode & 07777) != 0) {
      return fail(AppError::io(errno));
    }
  }
  if (int err = write_all(fd.get(), content); err != 0) {
    return fail(write_error(err));
  }
  if (::fsync(fd.get()) != 0) {
    return fail(AppError::io(errno));
  }
  if (int err = fd.close_checked(); err != 0) {
    return fail(AppError::io(err));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    // A sticky directory (such as /tmp) lets only the owner replace a file.
    if (errno == EPERM || errno == EACCES) {
      discard();
      return std::nullopt;
    }
    return fail(AppError::io(errno));
  }
  sync_dir(dir);
  return Result<void>{};
}

// Empties the directory open as `dirfd` without following any link. Stops
// at the first entry that cannot be removed.
int remove_contents(int dirfd) {
  int copy = ::dup(dirfd);
  if (copy < 0) {
    return errno;
  }
  DirPtr dir(::fdopendir(copy));
  if (!dir) {
    int err = errno;
    ::close(copy);
    return err;
  }
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      return errno;
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
      continue;
    }
    struct stat st {};
    if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) {
        continue;
      }
      return errno;
    }
    if (S_ISDIR(st.st_mode)) {
      Fd child(::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!child.valid()) {
        return errno;
      }
      if (int err = remove_contents(child.get()); err != 0) {
        return err;
      }
    }
    if (::unlinkat(dirfd, name, S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) {
      return errno;
    }
  }
}

}  // namespace

Result<std::string> read_file(const std::string& path) {
  if (has_nul(path)) {
    return AppError::io(EINVAL);
  }
  Fd fd(open_retry(path.c_str(), O_RDONLY));
  if (!fd.valid()) {
    return AppError::io(errno);
  }
  struct stat st {};
  std::string data;
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    // One extra byte so the read that sees the end needs no regrowth.
    data.resize(static_cast<size_t>(st.st_size) + 1);
  } else {
    data.resize(size_t{64} * 1024);
  }
  size_t used = 0;
  while (true) {
    if (used == data.size()) {
      data.resize(data.size() * 2);
    }
    ssize_t n = ::read(fd.get(), data.data() + used, data.size() - used);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return AppError::io(errno);
    }
    if (n == 0) {
      break;
    }
    used += static_cast<size_t>(n);
  }
  data.resize(used);
  if (core::is_valid_utf8(data)) {
    return data;
  }
  return core::utf8_lossy(data);
}

Result<void> write_file(const std::string& path, const std::string& content) {
  if (has_nul(path)) {
    return AppError::io(EINVAL);
  }
  if (path.empty()) {
    return AppError::io(ENOENT);
  }
  auto resolved = resolve_links(path);
  if (!resolved) {
    return resolved.error();
  }
  const std::string& target = resolved.value();
  struct stat st {};
  bool exists = ::lstat(target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) {
    return AppError::io(errno);
  }
  // A trailing slash names a directory, which open() would refuse to create.
  if ((exists && S_ISDIR(st.st_mode)) || target.back() == '/') {
    return AppError::io(EISDIR);
  }
  // The rename below would replace even a read-only file; refuse as a plain
  // open() would.
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    return AppError::io(errno);
  }
  // Hard links and devices or pipes must see the new bytes in the same
  // inode; a rename would detach them.
  if (exists && (st.st_nlink > 1 || !S_ISREG(st.st_mode))) {
    return write_in_place(target, content);
  }
  if (auto replaced = write_replacing(target, content, exists ? &st : nullptr)) {
    return *replaced;
  }
  return write_in_place(target, content);
}

Result<std::vector<DirEntry>> read_dir(const std::string& path) {
  if (has_nul(path)) {
    return AppError::io(EINVAL);
  }
  DirPtr dir(::opendir(path.c_str()));
  if (!dir) {
    return AppError::io(errno);
  }
  const std::string prefix = !path.empty() && path.back() == '/' ? path : path + "/";
  std::vector<DirEntry> entries;
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) {
        return AppError::io(errno);
      }
      break;
    }
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    struct stat st {};
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return AppError::io(errno);
    }
    DirEntry item;
    item.name = core::is_valid_utf8(name) ? std::string(name) : std::string();
    item.path = core::utf8_lossy(prefix + std::string(name));
    item.is_dir = S_ISDIR(st.st_mode);
    entries.push_back(std::move(item));
  }
  return entries;
}

std::string create_new_file(std::time_t now) { return "Untitled-" + std::to_string(now); }

Result<void> remove_file(const std::string& path) {
  if (has_nul(path)) {
    return AppError::io(EINVAL);
  }
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return AppError::io(errno);
  }
  return {};
}

Result<void> clear_dir(const std::string& path) {
  if (has_nul(path)) {
    return AppError::io(EINVAL);
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      Fd fd(open_retry(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
      if (!fd.valid()) {
        return AppError::io(errno);
      }
      if (int err = remove_contents(fd.get()); err != 0) {
        return AppError::io(err);
      }
      fd.reset();
      if (::rmdir(path.c_str()) != 0 && errno != ENOENT) {
        return AppError::io(errno);
      }
    } else if (S_ISLNK(st.st_mode)) {
      // The link goes, whatever it points at stays.
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return AppError::io(errno);
      }
    } else {
      return AppError::io(ENOTDIR);
    }
  } else if (errno != ENOENT) {
    return AppError::io(errno);
  }
  std::error_code ec;
  // mkdir's 0777 is narrowed by the umask in the kernel.
  std::filesystem::create_directories(path, ec);
  if (ec) {
    return AppError::io(ec.value());
  }
  return {};
}

namespace {

using bridge::Answer;
using nlohmann::json;

// A command whose one argument is `path`.
template <class Run>
bridge::Handler path_command(const char* name, Run run) {
  return [name, run](const json& args, bridge::Host& /*host*/) {
    bridge::ArgReader in(args, name);
    auto path = in.string("path");
    if (!in) {
      return Answer::failure(in.rejection());
    }
    return run(*path);
  };
}

json to_json(std::vector<DirEntry> entries) {
  json list = json::array();
  for (auto& entry : entries) {
    list.push_back(json{{"name", std::move(entry.name)},
                        {"path", std::move(entry.path)},
                        {"is_dir", entry.is_dir}});
  }
  return list;
}

}  // namespace

void register_file_system_commands(bridge::Dispatcher& dispatcher) {
  using bridge::RunMode;

  dispatcher.add("read_file", RunMode::Inline, path_command("read_file", [](const auto& path) {
                   auto text = read_file(path);
                   return text.ok() ? Answer::success(std::move(text).value())
                                    : Answer::failure(text.error().message());
                 }));
  dispatcher.add("write_file", RunMode::Inline, [](const json& args, bridge::Host& /*host*/) {
    bridge::ArgReader in(args, "write_file");
    auto path = in.string("path");
    auto content = in.string("content");
    if (!in) {
      return Answer::failure(in.rejection());
    }
    return Answer::from(write_file(*path, *content));
  });
  dispatcher.add("read_dir", RunMode::Inline, path_command("read_dir", [](const auto& path) {
                   auto entries = read_dir(path);
                   return entries.ok() ? Answer::success(to_json(std::move(entries).value()))
                                       : Answer::failure(entries.error().message());
                 }));
  dispatcher.add("create_new_file", RunMode::Inline, [](const json& /*args*/, bridge::Host&) {
    return Answer::success(create_new_file());
  });
  dispatcher.add("remove_file", RunMode::Inline, path_command("remove_file", [](const auto& path) {
                   return Answer::from(remove_file(path));
                 }));
  dispatcher.add("clear_dir", RunMode::Inline, path_command("clear_dir", [](const auto& path) {
                   return Answer::from(clear_dir(path));
                 }));
}

}  // namespace quillary::commands
