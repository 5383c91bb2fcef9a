#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillary::core {

// The program that runs command texts the way the user's terminal would:
// "/bin/zsh" when it exists, otherwise the user's login shell from the user
// database, then $SHELL, then /bin/sh. Always run as `<shell> -lc <text>`.
std::string login_shell();

// The argument vector that runs `command_text` in the login shell.
std::vector<std::string> login_shell_argv(const std::string& command_text);

// Where the CLI `name` ("codex", "claude") is installed: $<NAME>_BIN, then
// the application's own folder ($HOME/.local/share/Quillary/bin/<name>),
// the usual folders, `which`, and the login shell's `command -v`. Never
// fails; nothing when every place comes up empty.
std::optional<std::string> resolve_binary_path(const std::string& name);

// Runs `argv` with empty standard input and returns its standard output
// (lossy UTF-8), or nothing when it cannot be started.
std::optional<std::string> capture_output(const std::vector<std::string>& argv);

}  // namespace quillary::core
