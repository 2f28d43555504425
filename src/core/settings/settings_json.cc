/*
 * Translates the settings record to and from its JSON document. Reading starts from a default
 * record and overwrites it key by key; the first known key of a wrong type discards the whole
 * result, so the caller never gets partly read settings. Entries of the recent list have no
 * defaults, and one bad entry rejects the document. Writing puts out every key, including those
 * the document read earlier had left out.
 */
#include "core/settings/settings_json.h"

#include <cstdint>

#include "core/json/strict_parse.h"

namespace tobrin::settings {
namespace {

using json::Json;

// A JSON integer from 0 to the largest unsigned 64-bit value; a sign, a
// fraction or an exponent makes it something else.
std::optional<std::uint64_t> read_unsigned(const Json& value) {
  if (!value.is_number_unsigned()) {
    return std::nullopt;
  }
  return value.get<Json::number_unsigned_t>();
}

std::optional<RecentWord> read_recent_word(const Json& element) {
  if (!element.is_object()) {
    return std::nullopt;
  }
  RecentWord word;
  // Pairs each key with the field it fills. The pointers lead into the local word, which is
  // dropped as soon as one member is missing or not a string.
  for (auto [key, target] :
       {std::pair{"id", &word.id}, std::pair{"headword", &word.headword},
        std::pair{"notebookId", &word.notebook_id}, std::pair{"userId", &word.user_id}}) {
    const auto found = element.find(key);
    if (found == element.end() || !found->is_string()) {
      return std::nullopt;
    }
    *target = found->get<std::string>();
  }
  const auto added_at = element.find("addedAt");
  if (added_at == element.end()) {
    return std::nullopt;
  }
  const auto millis = read_unsigned(*added_at);
  // Tests for a missing value, not for zero: an addedAt of 0 is accepted, while -1, 1.5 and 1e3
  // are not.
  if (!millis) {
    return std::nullopt;
  }
  word.added_at = *millis;
  return word;
}

}  // namespace

json::Json recent_word_json(const RecentWord& word) {
  Json out = Json::object();
  out["id"] = word.id;
  out["headword"] = word.headword;
  out["notebookId"] = word.notebook_id;
  out["userId"] = word.user_id;
  out["addedAt"] = word.added_at;
  return out;
}

std::optional<Settings> parse_settings(std::string_view text) {
  const std::optional<Json> document = json::parse_strict(text);
  if (!document || !document->is_object()) {
    return std::nullopt;
  }
  // The defaults are made anew for each call, so a document without deviceId gets a different
  // identifier on every parse until one is saved.
  Settings settings = default_settings();
  if (const auto it = document->find("deviceId"); it != document->end()) {
    if (!it->is_string()) {
      return std::nullopt;
    }
    settings.device_id = it->get<std::string>();
  }
  if (const auto it = document->find("shortcut"); it != document->end()) {
    if (!it->is_string()) {
      return std::nullopt;
    }
    settings.shortcut = it->get<std::string>();
  }
  if (const auto it = document->find("startOnLogin"); it != document->end()) {
    if (!it->is_boolean()) {
      return std::nullopt;
    }
    settings.start_on_login = it->get<bool>();
  }
  // The writer puts null when no notebook is set, so null is accepted here and means the same as a
  // missing key.
  if (const auto it = document->find("notebookId"); it != document->end()) {
    if (it->is_string()) {
      settings.notebook_id = it->get<std::string>();
    } else if (!it->is_null()) {
      return std::nullopt;
    }
  }
  if (const auto it = document->find("recent"); it != document->end()) {
    if (!it->is_array()) {
      return std::nullopt;
    }
    for (const Json& element : *it) {
      auto word = read_recent_word(element);
      if (!word) {
        return std::nullopt;
      }
      settings.recent.push_back(std::move(*word));
    }
  }
  return settings;
}

std::string serialize_settings(const Settings& settings) {
  Json out = Json::object();
  out["deviceId"] = settings.device_id;
  out["shortcut"] = settings.shortcut;
  out["startOnLogin"] = settings.start_on_login;
  out["notebookId"] = settings.notebook_id ? Json(*settings.notebook_id) : Json(nullptr);
  Json recent = Json::array();
  for (const RecentWord& word : settings.recent) {
    recent.push_back(recent_word_json(word));
  }
  out["recent"] = std::move(recent);
  // With the replace handler, invalid UTF-8 in a string is written as U+FFFD; the library's
  // default would throw and the save would fail. The false leaves non-ASCII characters unescaped.
  return out.dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tobrin::settings
