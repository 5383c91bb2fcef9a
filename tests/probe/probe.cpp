/*
 * Session is a headless bridge host: handle_line turns one request line into a dispatched command,
 * and replies and events go out as single JSON lines on the shared stream. Tasks run on detached,
 * counted threads, so wait_for_tasks and the destructor block until all have finished. Exit and
 * menu-bar requests fail, since there is no window.
 */
#include "probe.hpp"

#include <thread>
#include <utility>

#include "commands/registry.hpp"

namespace quillary::probe {

using nlohmann::json;

Session::Session(std::ostream& out) : out_(out), dispatcher_(commands::build_dispatcher()) {}

Session::~Session() { wait_for_tasks(); }

void Session::write_line(const json& message) {
  // Replacing invalid UTF-8 keeps one bad byte from killing the whole line.
  std::string text = message.dump(-1, ' ', false, json::error_handler_t::replace);
  // The lock keeps lines written from task threads and the caller's thread whole.
  std::lock_guard lock(out_mutex_);
  out_ << text << '\n';
  out_.flush();
}

void Session::handle_line(const std::string& line) {
  // Blank or whitespace-only lines get no reply at all.
  if (line.find_first_not_of(" \t\r") == std::string::npos) {
    return;
  }
  json request = json::parse(line, nullptr, false);
  if (request.is_discarded() || !request.is_object()) {
    std::string reason =
        request.is_discarded() ? "request is not valid JSON" : "request must be a JSON object";
    write_line({{"id", nullptr}, {"ok", false}, {"error", reason}});
    return;
  }
  // Any JSON id is echoed, and null when absent.
  json id = request.contains("id") ? request["id"] : json(nullptr);
  auto cmd = request.find("cmd");
  if (cmd == request.end() || !cmd->is_string()) {
    write_line({{"id", id}, {"ok", false}, {"error", "request has no \"cmd\" string"}});
    return;
  }
  json args = request.contains("args") ? request["args"] : json::object();
  // id is captured by value because the reply may run on a task thread after handle_line has
  // returned.
  auto reply = [this, id](bridge::Answer answer) {
    json message = {{"id", id}, {"ok", answer.ok}};
    if (answer.ok) {
      message["value"] = std::move(answer.value);
    } else {
      message["error"] = std::move(answer.error);
    }
    write_line(message);
  };
  std::string name = cmd->get<std::string>();
  // false means no command has that name, and the reply then carries the standard not-found text.
  if (!dispatcher_.dispatch(name, args, *this, reply)) {
    reply(bridge::Answer::failure(bridge::unknown_command_message(name)));
  }
}

void Session::emit(const std::string& event, json payload) {
  write_line({{"event", event}, {"payload", std::move(payload)}});
}

void Session::run_task(std::function<void()> work) {
  {
    std::lock_guard lock(tasks_mutex_);
    // Counting before the thread starts means a waiter never sees zero while this task is pending.
    ++running_tasks_;
  }
  std::thread([this, work = std::move(work)] {
    work();
    std::lock_guard lock(tasks_mutex_);
    --running_tasks_;
    tasks_done_.notify_all();
  }).detach();
}

void Session::wait_for_tasks() {
  std::unique_lock lock(tasks_mutex_);
  tasks_done_.wait(lock, [this] { return running_tasks_ == 0; });
}

Result<void> Session::request_exit(int /*status*/) {
  return AppError::shell("quit_app needs the application window; the headless probe has none");
}

Result<void> Session::install_menu_bar(const menu::MenuBar& /*bar*/) {
  return AppError::shell("the menu bar needs the application window; the headless probe has none");
}

}  // namespace quillary::probe
