/*
 * Registers three inline commands: the drafts folder path (created when missing), the paths given
 * at startup, and a request to exit with status 0.
 */
#include "commands/app.hpp"

#include "app_paths.hpp"

namespace quillary::commands {

using bridge::Answer;
using bridge::Host;
using bridge::RunMode;
using nlohmann::json;

void register_app_commands(bridge::Dispatcher& dispatcher) {
  dispatcher.add("drafts_dir", RunMode::Inline, [](const json&, Host&) {
    auto dir = ensure_drafts_dir();
    return dir.ok() ? Answer::success(dir.value()) : Answer::failure(dir.error().message());
  });
  dispatcher.add("startup_paths", RunMode::Inline, [](const json&, Host& host) {
    // The vector of strings is answered as a JSON array.
    return Answer::success(host.state().startup_paths());
  });
  dispatcher.add("quit_app", RunMode::Inline,
                 [](const json&, Host& host) { return Answer::from(host.request_exit(0)); });
}

}  // namespace quillary::commands
