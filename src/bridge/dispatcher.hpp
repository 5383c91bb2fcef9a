#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/host.hpp"
#include "error.hpp"

namespace quillary::bridge {

// The answer to one command call: a JSON value, or an error message.
// nlohmann::json declares its moves noexcept(false); nothing here throws in practice.
struct Answer {  // NOLINT(bugprone-exception-escape)
  bool ok = true;
  nlohmann::json value;
  std::string error;

  static Answer success(nlohmann::json value = nullptr) { return {true, std::move(value), {}}; }
  static Answer failure(std::string message) { return {false, nullptr, std::move(message)}; }
  static Answer from(Result<nlohmann::json> result);
  static Answer from(const Result<void>& result);
};

using Reply = std::function<void(Answer)>;

// A command: reads its arguments from `args` and answers. Runs either inline
// on the thread that delivered the call or as a task on the host's pool.
using Handler = std::function<Answer(const nlohmann::json& args, Host& host)>;

enum class RunMode { Inline, Task };

class Dispatcher {
 public:
  void add(std::string name, RunMode mode, Handler handler);

  // Returns false, without answering, when `name` is not a command.
  bool dispatch(std::string_view name, const nlohmann::json& args, Host& host, Reply reply) const;

  [[nodiscard]] bool contains(std::string_view name) const;

 private:
  struct Entry {
    RunMode mode;
    Handler handler;
  };
  std::map<std::string, Entry, std::less<>> commands_;
};

// The shell's own message for a name that is no command.
std::string unknown_command_message(std::string_view name);

}  // namespace quillary::bridge
