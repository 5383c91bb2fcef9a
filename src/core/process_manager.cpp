/*
 * Starts child processes with posix_spawn and tracks them so they can be waited on, cancelled or
 * killed at shutdown. spawn_process connects optional pipes to the child's standard streams and
 * returns a shared ProcessHandle that owns the parent's ends, which callers take out with the
 * take_ methods. wait_for_exit and kill_if_running share the handle's mutex and wait_status, so a
 * pid is never signalled once it has been reaped. ProcessManager maps run ids to handles for
 * cancellation, keeps weak references to other watched handles, and kill_all signals both sets.
 */
#include "core/process_manager.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <utility>

// Passed to posix_spawn so the child inherits this process's environment.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace quillary::core {

namespace {

// Resetting to -1 makes a second close of the same variable do nothing.
void close_fd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

// Owns both ends until they are moved out with std::exchange. Whatever remains is closed in the
// destructor, so an early return leaks nothing, and the parent drops the child's ends once
// spawning is done.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() = default;
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    close_fd(read);
    close_fd(write);
  }
  int open() {
    int fds[2] = {-1, -1};
    // O_CLOEXEC keeps these ends out of any other child; the dup2 copies made for this child are
    // not close-on-exec.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      return errno;
    }
    read = fds[0];
    write = fds[1];
    return 0;
  }
};

}  // namespace

ProcessHandle::~ProcessHandle() {
  close_fd(stdin_fd);
  close_fd(stdout_fd);
  close_fd(stderr_fd);
}

// Hands the descriptor over to the caller; later calls and the destructor then see -1.
int ProcessHandle::take_stdin() {
  std::lock_guard lock(mutex);
  return std::exchange(stdin_fd, -1);
}

int ProcessHandle::take_stdout() {
  std::lock_guard lock(mutex);
  return std::exchange(stdout_fd, -1);
}

int ProcessHandle::take_stderr() {
  std::lock_guard lock(mutex);
  return std::exchange(stderr_fd, -1);
}

void ProcessHandle::kill_if_running() {
  std::lock_guard lock(mutex);
  // A reaped pid may already belong to another process: never signal it.
  if (wait_status.has_value() || pid <= 0) {
    return;
  }
  // The leader is not reaped, so its pid, and the group id it names, are
  // still ours. Failures are of no consequence.
  (void)::kill(own_group ? -pid : pid, SIGKILL);
}

Result<std::shared_ptr<ProcessHandle>> spawn_process(const SpawnOptions& options) {
  Pipe in;
  Pipe out;
  Pipe err;
  // A failed pipe2 returns at once; pipes that were already opened are closed by their
  // destructors.
  for (auto [wanted, pipe] :
       {std::pair{options.pipe_stdin, &in}, std::pair{options.pipe_stdout, &out},
        std::pair{options.pipe_stderr, &err}}) {
    if (wanted) {
      if (int error = pipe->open(); error != 0) {
        return AppError::io(error);
      }
    }
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  if (options.pipe_stdin) {
    posix_spawn_file_actions_adddup2(&actions, in.read, STDIN_FILENO);
  }
  if (options.pipe_stdout) {
    posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
  }
  if (options.pipe_stderr) {
    posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
  } else {
    // An unpiped standard error goes to /dev/null, while unpiped standard input and output are
    // inherited from this process.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (options.cwd) {
    posix_spawn_file_actions_addchdir_np(&actions, options.cwd->c_str());
  }
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.own_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    // Group id 0 puts the child in a new group whose id equals its pid, which kill_if_running
    // signals as -pid.
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  // The child starts with default signal handling and nothing blocked,
  // whatever the application set up for itself.
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, flags);

  std::vector<char*> argv;
  argv.reserve(options.argv.size() + 1);
  for (const auto& arg : options.argv) {
    argv.push_back(
        const_cast<char*>(arg.c_str()));  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  }
  argv.push_back(nullptr);
  pid_t pid = -1;
  // argv[0] is used as the file path itself, with no PATH search, so callers pass a full or
  // relative path.
  int error = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  // Both objects are destroyed before the error check, so the failure path frees them too.
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    return AppError::io(error);
  }

  auto handle = std::make_shared<ProcessHandle>();
  handle->pid = pid;
  handle->own_group = options.own_group;
  // Only the parent's ends move into the handle. The child's ends stay in the Pipes and close when
  // they go out of scope, so the child sees end of file once the parent closes its stdin end.
  handle->stdin_fd = std::exchange(in.write, -1);
  handle->stdout_fd = std::exchange(out.read, -1);
  handle->stderr_fd = std::exchange(err.read, -1);
  return handle;
}

// A cached status is returned when the process was already reaped, so repeat calls are fine; the
// value is the raw waitpid status word, not the exit code.
Result<int> wait_for_exit(ProcessHandle& handle) {
  pid_t pid = -1;
  {
    std::lock_guard lock(handle.mutex);
    if (handle.wait_status) {
      return *handle.wait_status;
    }
    pid = handle.pid;
  }
  // Wait without reaping, so a cancel can still signal the (zombie) pid,
  // which cannot have been handed to anybody else yet.
  siginfo_t info{};
  // The mutex is not held during this blocking wait, so the take_ methods and kill_if_running stay
  // usable meanwhile; EINTR retries.
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) {
      return AppError::io(errno);
    }
  }
  // Reaping and storing the status happen under one lock, so kill_if_running sees either an
  // unreaped pid or a stored status, never a reaped pid without one.
  std::lock_guard lock(handle.mutex);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return AppError::io(errno);
    }
  }
  handle.wait_status = status;
  return status;
}

// An existing entry for the same run id is replaced.
void ProcessManager::register_process(const std::string& run_id,
                                      std::shared_ptr<ProcessHandle> handle) {
  std::lock_guard lock(mutex_);
  processes_[run_id] = std::move(handle);
}

void ProcessManager::remove(const std::string& run_id) {
  std::lock_guard lock(mutex_);
  processes_.erase(run_id);
}

bool ProcessManager::contains(const std::string& run_id) {
  std::lock_guard lock(mutex_);
  return processes_.contains(run_id);
}

// The entry is removed before the kill, so cancelling the same id again reports process_not_found.
Result<void> ProcessManager::cancel_process(const std::string& run_id) {
  std::lock_guard lock(mutex_);
  auto found = processes_.find(run_id);
  if (found == processes_.end()) {
    return AppError::process_not_found(run_id);
  }
  std::shared_ptr<ProcessHandle> handle = std::move(found->second);
  processes_.erase(found);
  handle->kill_if_running();
  return {};
}

// Only a weak reference is kept, so watching does not keep a handle alive; expired entries are
// pruned on every call so the list does not keep growing.
void ProcessManager::watch_until_quit(const std::shared_ptr<ProcessHandle>& handle) {
  std::lock_guard lock(mutex_);
  std::erase_if(watched_,
                [](const std::weak_ptr<ProcessHandle>& entry) { return entry.expired(); });
  watched_.push_back(handle);
}

// Signals every registered process and every watched one still alive, then empties both
// collections without waiting for any of them.
void ProcessManager::kill_all() {
  std::lock_guard lock(mutex_);
  for (auto& [run_id, handle] : processes_) {
    handle->kill_if_running();
  }
  processes_.clear();
  for (const auto& entry : watched_) {
    if (auto handle = entry.lock()) {
      handle->kill_if_running();
    }
  }
  watched_.clear();
}

}  // namespace quillary::core
