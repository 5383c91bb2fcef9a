#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/process_manager.hpp"

namespace quillary {

// Application-wide state, one instance for the run. Commands get it by
// reference from their host.
class AppState {
 public:
  explicit AppState(std::vector<std::string> startup_paths);

  [[nodiscard]] const std::vector<std::string>& startup_paths() const { return startup_paths_; }
  [[nodiscard]] core::ProcessManager& processes() const { return *processes_; }

 private:
  const std::vector<std::string> startup_paths_;
  const std::shared_ptr<core::ProcessManager> processes_;
};

}  // namespace quillary
