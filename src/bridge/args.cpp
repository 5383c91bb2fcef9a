/*
 * Reads typed, named arguments out of a command's JSON and turns the first bad one into a message.
 * member treats a non-object argument value and a null member as absent. The required readers
 * reject absent or mistyped values. The optional readers return nothing for absent values and
 * otherwise hand over to the required reader. Once rejection_ is set, every reader returns
 * nullopt, so callers may read everything and check once.
 */
#include "bridge/args.hpp"

namespace quillary::bridge {

using nlohmann::json;

std::string json_type_name(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return "number";
    case json::value_t::string:
      return "string";
    case json::value_t::array:
      return "array";
    case json::value_t::object:
      return "object";
    default:
      return "unsupported value";
  }
}

ArgReader::ArgReader(const json& args, std::string_view command) : args_(args), command_(command) {}

const json* ArgReader::member(std::string_view name) const {
  if (!args_.is_object()) {
    return nullptr;
  }
  auto found = args_.find(name);
  // A null member counts as missing: {"cwd": null} reads as no cwd, and a required string gets
  // "missing required string".
  if (found == args_.end() || found->is_null()) {
    return nullptr;
  }
  return &*found;
}

void ArgReader::reject(std::string_view name, const std::string& problem) {
  rejection_ =
      "Invalid argument '" + std::string(name) + "' for command '" + command_ + "': " + problem;
}

std::optional<std::string> ArgReader::string(std::string_view name) {
  if (!ok()) {
    return std::nullopt;
  }
  const json* value = member(name);
  if (value == nullptr) {
    reject(name, "missing required string");
    return std::nullopt;
  }
  if (!value->is_string()) {
    reject(name, "expected a string, found " + json_type_name(*value));
    return std::nullopt;
  }
  return value->get<std::string>();
}

std::optional<std::string> ArgReader::optional_string(std::string_view name) {
  // A present but mistyped value still goes to string(), which rejects it.
  if (!ok() || member(name) == nullptr) {
    return std::nullopt;
  }
  return string(name);
}

std::optional<std::map<std::string, std::string>> ArgReader::string_map(std::string_view name) {
  if (!ok()) {
    return std::nullopt;
  }
  const json* value = member(name);
  if (value == nullptr) {
    reject(name, "missing required map of strings");
    return std::nullopt;
  }
  if (!value->is_object()) {
    reject(name, "expected a map of strings, found " + json_type_name(*value));
    return std::nullopt;
  }
  std::map<std::string, std::string> result;
  for (const auto& [key, item] : value->items()) {
    // Stops at the first non-string member. For example, {"a": "1", "b": 2} rejects with "expected
    // a string for member 'b', found number".
    if (!item.is_string()) {
      reject(name, "expected a string for member '" + key + "', found " + json_type_name(item));
      return std::nullopt;
    }
    result.emplace(key, item.get<std::string>());
  }
  return result;
}

std::optional<std::map<std::string, std::string>> ArgReader::optional_string_map(
    std::string_view name) {
  if (!ok() || member(name) == nullptr) {
    return std::nullopt;
  }
  return string_map(name);
}

}  // namespace quillary::bridge
