/*
 * Maps command names to handlers and runs each call either at once or through the host's run_task,
 * passing the Answer to the caller's reply callback. Answer::from turns a Result into a success or
 * a failure carrying the error's message.
 */
#include "bridge/dispatcher.hpp"

#include <cassert>
#include <utility>

namespace quillary::bridge {

Answer Answer::from(Result<nlohmann::json> result) {
  if (result.ok()) {
    return success(std::move(result).value());
  }
  return failure(result.error().message());
}

Answer Answer::from(const Result<void>& result) {
  return result.ok() ? success() : failure(result.error().message());
}

void Dispatcher::add(std::string name, RunMode mode, Handler handler) {
  [[maybe_unused]] auto [it, inserted] =
      commands_.emplace(std::move(name), Entry{mode, std::move(handler)});
  assert(inserted && "command registered twice");
}

bool Dispatcher::contains(std::string_view name) const { return commands_.contains(name); }

bool Dispatcher::dispatch(std::string_view name, const nlohmann::json& args, Host& host,
                          Reply reply) const {
  auto found = commands_.find(name);
  if (found == commands_.end()) {
    return false;
  }
  const Entry& entry = found->second;
  if (entry.mode == RunMode::Inline) {
    reply(entry.handler(args, host));
    return true;
  }
  // The task may run after dispatch returns, so the handler and the args are copied into it. The
  // host is captured by reference and must outlive the task.
  host.run_task([handler = entry.handler, args, &host, reply = std::move(reply)] {
    reply(handler(args, host));
  });
  return true;
}

std::string unknown_command_message(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

}  // namespace quillary::bridge
