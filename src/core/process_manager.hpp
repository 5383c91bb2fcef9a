#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "error.hpp"

namespace quillary::core {

// A started child process, shared by the registry and the run that started
// it. `mutex` guards every field; never hold it while waiting for the exit.
struct ProcessHandle {
  std::mutex mutex;
  pid_t pid = -1;
  // Leader of its own process group: signals go to the whole group, so
  // whatever the CLI started stops with it.
  bool own_group = false;
  std::optional<int> wait_status;  // set once reaped; then nothing is signalled
  // The parent's pipe ends until the run takes them out.
  int stdin_fd = -1;
  int stdout_fd = -1;
  int stderr_fd = -1;

  ProcessHandle() = default;
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;
  ~ProcessHandle();

  // Hands a pipe end to the caller, who closes it.
  int take_stdin();
  int take_stdout();
  int take_stderr();

  // SIGKILL to the process (or its group) unless it has been reaped.
  void kill_if_running();
};

struct SpawnOptions {
  std::vector<std::string> argv;  // argv[0] is the program's path
  std::optional<std::string> cwd;
  bool pipe_stdin = true;  // otherwise the application's own standard input
  bool pipe_stdout = true;
  bool pipe_stderr = true;  // otherwise /dev/null
  bool own_group = false;
};

// Starts a child with the application's environment.
Result<std::shared_ptr<ProcessHandle>> spawn_process(const SpawnOptions& options);

// Waits for the child's exit without holding its lock, then reaps it under
// the lock and records the status. Returns the wait status.
Result<int> wait_for_exit(ProcessHandle& handle);

// The running CLI processes by run id. Lock order: `mutex` first, then a
// handle's own lock; neither is held while waiting for a process.
class ProcessManager {
 public:
  void register_process(const std::string& run_id, std::shared_ptr<ProcessHandle> handle);
  void remove(const std::string& run_id);
  // Removes the entry and kills the process (group) if it still runs.
  Result<void> cancel_process(const std::string& run_id);
  // A process that is not registered (it cannot be cancelled, like a login)
  // but must still end with the application.
  void watch_until_quit(const std::shared_ptr<ProcessHandle>& handle);
  // At quit: every registered run and every watched process is killed.
  void kill_all();

  [[nodiscard]] bool contains(const std::string& run_id);

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<ProcessHandle>> processes_;
  std::vector<std::weak_ptr<ProcessHandle>> watched_;
};

}  // namespace quillary::core
