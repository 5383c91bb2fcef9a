#include "config.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "bridge/args.hpp"
#include "commands/file_system.hpp"
#include "core/utf8.hpp"

namespace quillary::config {

namespace {

// Joins without doubling the slash when `base` already ends in one.
std::string join(const std::string& base, const std::string& name) {
  return !base.empty() && base.back() == '/' ? base + name : base + "/" + name;
}

// The CLI's home directory, as bytes. Unlike the editor's own folders this
// never asks the user database: the CLI itself looks at these two variables
// only, and both programs must agree on the file.
Result<std::string> codex_home() {
  // An empty CODEX_HOME would name the working directory, so it counts as
  // unset; one that is not UTF-8 text cannot be shown to the page either.
  if (const char* dir = std::getenv("CODEX_HOME");
      dir != nullptr && *dir != '\0' && core::is_valid_utf8(dir)) {
    return std::string(dir);
  }
  // An empty HOME is still a HOME: the folder is then /.codex.
  const char* home = std::getenv("HOME");
  if (home == nullptr) {
    return AppError::config("HOME not set");
  }
  return join(home, ".codex");
}

// The path of config.toml as bytes, its directory created when missing.
Result<std::string> config_file() {
  auto dir = codex_home();
  if (!dir) {
    return dir.error();
  }
  std::error_code ec;
  // mkdir's 0777 is narrowed by the umask in the kernel.
  std::filesystem::create_directories(dir.value(), ec);
  if (ec) {
    return AppError::io(ec.value());
  }
  return join(dir.value(), "config.toml");
}

// The file's bytes exactly as stored; a missing file reads as empty.
// commands::read_file would hide invalid UTF-8 behind U+FFFD, and such a
// file must not be rewritten.
Result<std::string> read_bytes(const std::string& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return errno == ENOENT ? Result<std::string>(std::string()) : AppError::io(errno);
  }
  std::string data;
  std::array<char, 16384> buffer{};
  while (true) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      int err = errno;
      ::close(fd);
      return AppError::io(err);
    }
    if (n == 0) {
      break;
    }
    data.append(buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

// The encoded characters with the Unicode White_Space property beyond ASCII.
constexpr std::array<std::string_view, 19> kWideSpaces = {
    "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
    "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A",
    "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
};

bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The byte length of the white-space character `s` starts with, or 0.
std::size_t space_at_front(std::string_view s) {
  if (s.empty()) {
    return 0;
  }
  if (is_ascii_space(s.front())) {
    return 1;
  }
  for (std::string_view space : kWideSpaces) {
    if (s.starts_with(space)) {
      return space.size();
    }
  }
  return 0;
}

// The byte length of the white-space character `s` ends with, or 0.
std::size_t space_at_back(std::string_view s) {
  if (s.empty()) {
    return 0;
  }
  if (is_ascii_space(s.back())) {
    return 1;
  }
  for (std::string_view space : kWideSpaces) {
    if (s.ends_with(space)) {
      return space.size();
    }
  }
  return 0;
}

std::string_view trim_start(std::string_view s) {
  while (std::size_t n = space_at_front(s)) {
    s.remove_prefix(n);
  }
  return s;
}

std::string_view trim(std::string_view s) {
  s = trim_start(s);
  while (std::size_t n = space_at_back(s)) {
    s.remove_suffix(n);
  }
  return s;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view s, std::string_view lower) {
  if (s.size() != lower.size()) {
    return false;
  }
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (ascii_lower(s[i]) != lower[i]) {
      return false;
    }
  }
  return true;
}

// Removes a leading + or - and says whether it was a minus.
bool take_sign(std::string_view& s) {
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    bool negative = s.front() == '-';
    s.remove_prefix(1);
    return negative;
  }
  return false;
}

// Removes the leading ASCII digits and returns how many there were.
std::size_t take_digits(std::string_view& s) {
  std::size_t n = 0;
  while (n < s.size() && is_digit(s[n])) {
    ++n;
  }
  s.remove_prefix(n);
  return n;
}

// An integer a signed 64-bit value holds; leading zeros are fine.
bool is_int64(std::string_view s) {
  const bool negative = take_sign(s);
  if (s.empty()) {
    return false;
  }
  // The magnitude of INT64_MIN is one more than INT64_MAX.
  const std::uint64_t limit = static_cast<std::uint64_t>(INT64_MAX) + (negative ? 1 : 0);
  std::uint64_t magnitude = 0;
  for (char c : s) {
    if (!is_digit(c)) {
      return false;
    }
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (magnitude > (limit - digit) / 10) {
      return false;
    }
    magnitude = magnitude * 10 + digit;
  }
  return true;
}

// A decimal float such as 1.5, 5., .5 or 1e-3, or inf, infinity or nan,
// each with an optional sign; the value's size does not matter. Digits
// alone are an integer or nothing: TOML rejects an integer out of range.
bool is_float(std::string_view s) {
  take_sign(s);
  if (equals_ignoring_case(s, "inf") || equals_ignoring_case(s, "infinity") ||
      equals_ignoring_case(s, "nan")) {
    return true;
  }
  std::size_t digits = take_digits(s);
  bool fraction_or_exponent = false;
  if (!s.empty() && s.front() == '.') {
    s.remove_prefix(1);
    digits += take_digits(s);
    fraction_or_exponent = true;
  }
  if (digits == 0) {
    return false;
  }
  if (!s.empty() && (s.front() == 'e' || s.front() == 'E')) {
    s.remove_prefix(1);
    take_sign(s);
    if (take_digits(s) == 0) {
      return false;
    }
    fraction_or_exponent = true;
  }
  return s.empty() && fraction_or_exponent;
}

bool is_enclosed(std::string_view s) {
  const char first = s.front();
  const char last = s.back();
  return ((first == '"' || first == '\'') && last == first) || (first == '[' && last == ']') ||
         (first == '{' && last == '}');
}

// `value` as a TOML basic string. Tabs may stand as they are; the other
// control characters, quotes and backslashes must be escaped.
std::string basic_string(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size() + 2);
  out.push_back('"');
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
          out += "\\u00";
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

// True when `line` assigns `key`: leading white space, the key, ASCII white
// space, then "=". A longer key that begins with `key` ("model_provider",
// "model.name" for "model") is another key.
bool assigns(std::string_view line, std::string_view key) {
  line = trim_start(line);
  if (!line.starts_with(key)) {
    return false;
  }
  line.remove_prefix(key.size());
  const std::size_t equals = line.find_first_not_of(" \t\n\f\r");
  return equals != std::string_view::npos && line[equals] == '=';
}

}  // namespace

Result<std::string> codex_config_path() {
  auto path = config_file();
  if (!path) {
    return path.error();
  }
  return core::utf8_lossy(path.value());
}

bool value_is_literal(std::string_view value) {
  const std::string_view v = trim(value);
  if (v.empty()) {
    return false;
  }
  return equals_ignoring_case(v, "true") || equals_ignoring_case(v, "false") || is_int64(v) ||
         is_float(v) || is_enclosed(v);
}

std::string assignment_line(const std::string& key, const std::string& value) {
  std::string line = key + " = ";
  if (value_is_literal(value)) {
    line += trim(value);
  } else {
    line += basic_string(value);
  }
  line += '\n';
  return line;
}

Result<void> codex_config_set(const std::string& key, const std::string& value) {
  auto path = config_file();
  if (!path) {
    return path.error();
  }
  auto read = read_bytes(path.value());
  if (!read) {
    return read.error();
  }
  const std::string& text = read.value();
  if (!core::is_valid_utf8(text)) {
    return AppError::config("config.toml is not valid UTF-8 text; it was left unchanged");
  }
  const std::string assignment = assignment_line(key, value);

  std::string updated;
  updated.reserve(text.size() + assignment.size());
  bool matched = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool terminated = end != std::string::npos;
    const std::size_t next = terminated ? end + 1 : text.size();
    if (!terminated) {
      end = text.size();
    } else if (end > start && text[end - 1] == '\r') {
      --end;
    }
    const std::string_view line(text.data() + start, end - start);
    if (assigns(line, key)) {
      updated += assignment;
      matched = true;
    } else {
      updated.append(line);
      updated.push_back('\n');
    }
    start = next;
  }
  // Without a match the file keeps every byte, line endings included.
  if (!matched) {
    updated = assignment + text;
  }
  return commands::write_file(path.value(), updated);
}

void register_config_commands(bridge::Dispatcher& dispatcher) {
  using bridge::Answer;
  using bridge::Host;
  using bridge::RunMode;
  using nlohmann::json;

  dispatcher.add("codex_config_path", RunMode::Inline, [](const json& /*args*/, Host& /*host*/) {
    auto path = codex_config_path();
    return path.ok() ? Answer::success(std::move(path).value())
                     : Answer::failure(path.error().message());
  });
  dispatcher.add("codex_config_set", RunMode::Inline, [](const json& args, Host& /*host*/) {
    bridge::ArgReader in(args, "codex_config_set");
    auto key = in.string("key");
    auto value = in.string("value");
    if (!in) {
      return Answer::failure(in.rejection());
    }
    return Answer::from(codex_config_set(*key, *value));
  });
}

}  // namespace quillary::config
