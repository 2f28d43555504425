// Reading a command's arguments from its JSON object. A missing argument or
// one of the wrong JSON type is refused before the command runs; the text
// names the argument (the pages read it as "error").
#pragma once

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tobrin::commands {

template <class T>
using Argument = tl::expected<T, std::string>;

// A string, kept exactly as sent.
Argument<std::string> string_argument(const nlohmann::ordered_json& args, std::string_view key);
// A string, or null (or absent) read as no value.
Argument<std::optional<std::string>> nullable_string_argument(const nlohmann::ordered_json& args,
                                                              std::string_view key);
Argument<bool> bool_argument(const nlohmann::ordered_json& args, std::string_view key);
Argument<double> number_argument(const nlohmann::ordered_json& args, std::string_view key);
// Any JSON value; only its presence is required.
Argument<nlohmann::ordered_json> value_argument(const nlohmann::ordered_json& args,
                                                std::string_view key);

}  // namespace tobrin::commands
