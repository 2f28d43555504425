/*
 * Picks a notebook identifier out of loosely typed JSON. `notebooks_of` finds the list in an
 * answer, and `choose_notebook` selects from such a list. An entry of an unexpected shape yields
 * no identifier instead of an exception.
 */
#include "core/commands/choose_notebook.h"

#include <algorithm>

namespace tobrin::commands {
namespace {

std::optional<std::string> id_of(const nlohmann::ordered_json& notebook) {
  if (notebook.is_object()) {
    auto id = notebook.find("id");
    if (id != notebook.end() && id->is_string()) {
      return id->get<std::string>();
    }
  }
  return std::nullopt;
}

bool is_default(const nlohmann::ordered_json& notebook) {
  if (!notebook.is_object()) {
    return false;
  }
  auto flag = notebook.find("isDefault");
  return flag != notebook.end() && flag->is_boolean() && flag->get<bool>();
}

}  // namespace

std::optional<std::string> choose_notebook(const std::optional<std::string>& saved,
                                           std::span<const nlohmann::ordered_json> notebooks) {
  if (notebooks.empty()) {
    return std::nullopt;
  }
  // Testing `saved` first matters: two empty optionals compare equal, so without a saved choice a
  // notebook lacking a string "id" would match and the default would not be looked for.
  if (saved && std::any_of(notebooks.begin(), notebooks.end(),
                           [&](const auto& n) { return id_of(n) == saved; })) {
    return saved;
  }
  auto chosen = std::find_if(notebooks.begin(), notebooks.end(), is_default);
  // The pick is final: when the default has no string "id", the result is absent and the first
  // notebook is not tried instead.
  return id_of(chosen != notebooks.end() ? *chosen : notebooks.front());
}

std::vector<nlohmann::ordered_json> notebooks_of(const nlohmann::ordered_json& answer) {
  const nlohmann::ordered_json* list = nullptr;
  if (answer.is_array()) {
    list = &answer;
  } else if (answer.is_object()) {
    auto items = answer.find("items");
    if (items != answer.end() && items->is_array()) {
      list = &*items;
    }
  }
  if (list == nullptr) {
    return {};
  }
  return {list->begin(), list->end()};
}

}  // namespace tobrin::commands
