#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "app_state.hpp"
#include "error.hpp"
#include "menu.hpp"

namespace quillary::bridge {

// What commands may ask of the environment that runs them: the window shell
// in the application, a plain process in the headless probe.
class Host {
 public:
  Host() = default;
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  virtual ~Host() = default;

  virtual AppState& state() = 0;

  // Sends a named event to the page. Safe from any thread; events reach the
  // page in the order they were emitted. Failures are dropped.
  virtual void emit(const std::string& event, nlohmann::json payload) = 0;

  // Runs blocking work off the thread that delivers calls.
  virtual void run_task(std::function<void()> work) = 0;

  // Ends the application with `status` once the current call has answered.
  virtual Result<void> request_exit(int status) = 0;

  // Shows the window "main" and gives it the focus; false when there is none.
  virtual bool show_main_window() = 0;

  // Replaces the application's menu bar whole.
  virtual Result<void> install_menu_bar(const menu::MenuBar& bar) = 0;
};

}  // namespace quillary::bridge
