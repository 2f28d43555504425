/*
 * Turns one key of a command's JSON arguments into a C++ value or a refusal text. The typed
 * readers share one path: look the key up, decide what absence means, check the JSON type, then
 * convert, so a conversion never meets a type it was not checked for. Values are copied out, and
 * nothing returned refers to `args`.
 */
#include "core/commands/arguments.h"

namespace tobrin::commands {
namespace {

std::string missing(std::string_view key) {
  return "missing argument " + std::string(key);
}

std::string wrong_type(std::string_view key, std::string_view type) {
  return "argument " + std::string(key) + " must be " + std::string(type);
}

// The pointer refers into `args` and is good only while that value lives unchanged. Anything but a
// JSON object counts as having no keys, so a required argument is then reported missing.
const nlohmann::ordered_json* find(const nlohmann::ordered_json& args, std::string_view key) {
  if (!args.is_object()) {
    return nullptr;
  }
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

}  // namespace

Argument<std::string> string_argument(const nlohmann::ordered_json& args, std::string_view key) {
  const auto* value = find(args, key);
  if (value == nullptr) {
    return tl::unexpected(missing(key));
  }
  if (!value->is_string()) {
    return tl::unexpected(wrong_type(key, "a string"));
  }
  return value->get<std::string>();
}

Argument<std::optional<std::string>> nullable_string_argument(const nlohmann::ordered_json& args,
                                                              std::string_view key) {
  const auto* value = find(args, key);
  // An empty string is still a value: {"hint": ""} gives "", while {} and {"hint": null} give
  // none.
  if (value == nullptr || value->is_null()) {
    return std::optional<std::string>();
  }
  if (!value->is_string()) {
    return tl::unexpected(wrong_type(key, "a string or null"));
  }
  return std::optional<std::string>(value->get<std::string>());
}

Argument<bool> bool_argument(const nlohmann::ordered_json& args, std::string_view key) {
  const auto* value = find(args, key);
  if (value == nullptr) {
    return tl::unexpected(missing(key));
  }
  if (!value->is_boolean()) {
    return tl::unexpected(wrong_type(key, "a boolean"));
  }
  return value->get<bool>();
}

Argument<double> number_argument(const nlohmann::ordered_json& args, std::string_view key) {
  const auto* value = find(args, key);
  if (value == nullptr) {
    return tl::unexpected(missing(key));
  }
  // Integers pass as well as fractions: 120 is read as 120.0, while "120" in quotes is refused.
  if (!value->is_number()) {
    return tl::unexpected(wrong_type(key, "a number"));
  }
  return value->get<double>();
}

Argument<nlohmann::ordered_json> value_argument(const nlohmann::ordered_json& args,
                                                std::string_view key) {
  const auto* value = find(args, key);
  if (value == nullptr) {
    return tl::unexpected(missing(key));
  }
  return *value;
}

}  // namespace tobrin::commands
