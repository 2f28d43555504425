// The "settings.json" document: the strict reader and the byte-exact writer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json/strict_parse.h"
#include "core/settings/settings.h"

namespace tobrin::settings {

// The record the document describes, or nullopt when the document is not a
// valid settings document (not one JSON object, a repeated key, trailing
// text, a known key of the wrong type, a broken "recent" element). Missing
// keys take the values of one fresh default record; unknown keys are ignored.
std::optional<Settings> parse_settings(std::string_view text);

// One "recent" element: {"id","headword","notebookId","userId","addedAt"}.
json::Json recent_word_json(const RecentWord& word);

// Two-space indent, ": " separators, keys in declared order, no final newline.
std::string serialize_settings(const Settings& settings);

}  // namespace tobrin::settings
