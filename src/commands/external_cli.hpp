#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/dispatcher.hpp"
#include "error.hpp"

namespace quillary::commands {

// How the login shell reads single quotes: POSIX shells take everything up
// to the next quote as it is; fish also reads \\ and \' inside them.
enum class QuoteStyle { Posix, Fish };

// The style of the shell at `shell_path`.
QuoteStyle quote_style_of(std::string_view shell_path);

// One argument for the shell: single-quoted, so that it arrives as exactly
// one argument with every character unchanged and nothing in it runs.
std::string shell_quote(std::string_view argument, QuoteStyle style = QuoteStyle::Posix);

// "<cli> exec --skip-git-repo-check " and the quoted --model and -c options.
std::string exec_command_text(std::string_view cli, const std::optional<std::string>& model,
                              const std::optional<std::map<std::string, std::string>>& config,
                              QuoteStyle style = QuoteStyle::Posix);

struct ExecRequest {
  std::string prompt;
  std::optional<std::string> cwd;
  std::string run_id;
  std::optional<std::string> model;
  std::optional<std::map<std::string, std::string>> config;
};

// An exec run: the CLI in the login shell with the prompt on its standard
// input; one "<cli>-stream" event per output line, then "<cli>-complete".
Result<void> run_exec_stream(bridge::Host& host, const std::string& cli,
                             const ExecRequest& request);

// The CLI's own "login", started directly when it can be found.
Result<void> run_login_stream(bridge::Host& host, const std::string& cli,
                              const std::string& run_id);

// codex_/claude_ exec_stream, login_stream and cancel.
void register_external_cli_commands(bridge::Dispatcher& dispatcher);

}  // namespace quillary::commands
