/*
 * Keeps the startup paths and makes the one process registry commands share.
 */
#include "app_state.hpp"

#include <utility>

namespace quillary {

AppState::AppState(std::vector<std::string> startup_paths)
    : startup_paths_(std::move(startup_paths)),
      processes_(std::make_shared<core::ProcessManager>()) {}

}  // namespace quillary
