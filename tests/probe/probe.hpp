#pragma once

#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>

#include "bridge/dispatcher.hpp"

namespace quillary::probe {

// Runs the command dispatcher without a window. Each input line is one
// request {"id", "cmd", "args"}; each answer and each event is one output
// line. Window-only commands answer with an error.
class Session final : public bridge::Host {
 public:
  explicit Session(std::ostream& out);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() override;

  void handle_line(const std::string& line);
  // Blocks until every task command has answered.
  void wait_for_tasks();

  AppState& state() override { return state_; }
  void emit(const std::string& event, nlohmann::json payload) override;
  void run_task(std::function<void()> work) override;
  Result<void> request_exit(int status) override;
  bool show_main_window() override { return false; }
  Result<void> install_menu_bar(const menu::MenuBar& bar) override;

 private:
  void write_line(const nlohmann::json& message);

  std::ostream& out_;
  std::mutex out_mutex_;
  AppState state_{{}};
  bridge::Dispatcher dispatcher_;
  std::mutex tasks_mutex_;
  std::condition_variable tasks_done_;
  int running_tasks_ = 0;
};

}  // namespace quillary::probe
