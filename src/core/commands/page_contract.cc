/*
 * Describes the commands and rejection texts as one JSON value, taken from the same table that
 * runs the commands. A new row or rejection kind in those lists therefore appears here without
 * further work.
 */
#include "core/commands/page_contract.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/api/api_error.h"
#include "core/commands/command_table.h"
#include "core/util/rejection.h"

namespace tobrin::commands {
namespace {

using Json = nlohmann::ordered_json;

Json command_entry(const CommandRow& row) {
  Json arguments = Json::array();
  for (const ArgumentSpec& argument : row.arguments) {
    // The JSON library turns a brace list into an object when its elements are all pairs that
    // begin with a string; otherwise it makes an array.
    arguments.push_back(
        {{"key", argument.key}, {"type", argument.type}, {"nullable", argument.nullable}});
  }
  Json callers = Json::array();
  for (std::string_view label : caller_labels(row.callers)) {
    callers.push_back(label);
  }
  return {{"name", row.name}, {"callers", std::move(callers)}, {"arguments", std::move(arguments)}};
}

// Keeps the first position of a text. The service kinds are added before the rejections, so a text
// found in both stays among the service kinds.
void add_once(Json& texts, std::string_view text) {
  if (std::find(texts.begin(), texts.end(), std::string(text)) == texts.end()) {
    texts.push_back(text);
  }
}

}  // namespace

Json page_contract() {
  Json commands = Json::array();
  for (const CommandRow& row : command_table()) {
    commands.push_back(command_entry(row));
  }
  // "error" is both a service kind and a rejection of its own.
  Json rejections = Json::array();
  for (api::ApiError kind : api::all_api_errors) {
    add_once(rejections, api::error_kind_text(kind));
  }
  for (Rejection rejection : all_rejections) {
    add_once(rejections, rejection_text(rejection));
  }
  return {{"commands", std::move(commands)}, {"rejections", std::move(rejections)}};
}

}  // namespace tobrin::commands
