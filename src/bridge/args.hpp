#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quillary::bridge {

// Reads a command's named arguments. The first missing or mistyped argument
// stops the reader: later reads return nothing and `rejection()` names the
// argument and the command.
class ArgReader {
 public:
  ArgReader(const nlohmann::json& args, std::string_view command);
  // The reader keeps a reference: it must not outlive the call's arguments.
  ArgReader(nlohmann::json&& args, std::string_view command) = delete;

  std::optional<std::string> string(std::string_view name);
  std::optional<std::string> optional_string(std::string_view name);
  std::optional<std::map<std::string, std::string>> string_map(std::string_view name);
  std::optional<std::map<std::string, std::string>> optional_string_map(std::string_view name);

  [[nodiscard]] bool ok() const { return !rejection_.has_value(); }
  explicit operator bool() const { return ok(); }
  [[nodiscard]] const std::string& rejection() const { return *rejection_; }

 private:
  [[nodiscard]] const nlohmann::json* member(std::string_view name) const;
  void reject(std::string_view name, const std::string& problem);

  const nlohmann::json& args_;
  std::string command_;
  std::optional<std::string> rejection_;
};

// The name a JSON value's type goes by in rejection messages.
std::string json_type_name(const nlohmann::json& value);

}  // namespace quillary::bridge
