#pragma once

#include <string>
#include <string_view>

#include "bridge/dispatcher.hpp"
#include "error.hpp"

namespace quillary::config {

// The configuration file of the `codex` command-line tool:
// <CLI home>/config.toml, where the CLI home is CODEX_HOME or $HOME/.codex.
// The directory is created with its parents when missing.
Result<std::string> codex_config_path();

// True when `value`, trimmed, is already a TOML value that needs no quotes:
// a boolean, an integer, a float, or something quoted or bracketed.
bool value_is_literal(std::string_view value);

// The line `key = value` as written to the file, value quoted when it is
// not a literal.
std::string assignment_line(const std::string& key, const std::string& value);

// Sets `key` in config.toml: every line that assigns it is replaced, or the
// assignment goes at the top of the file when none does. The file is
// replaced atomically and left untouched on any error.
Result<void> codex_config_set(const std::string& key, const std::string& value);

void register_config_commands(bridge::Dispatcher& dispatcher);

}  // namespace quillary::config
