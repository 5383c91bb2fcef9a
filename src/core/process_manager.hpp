#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace quillary::core {

// One running CLI process, registered under its run id. The run bridge fills
// this in; the registry only needs to hold it.
struct ProcessHandle;

// The running CLI processes by run id. Always take `mutex` before any
// handle's own lock, and never hold either while waiting for a process.
struct ProcessManager {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<ProcessHandle>> processes;
};

}  // namespace quillary::core
