/*
 * Writes a capture as a JSON object whose keys keep the order of the assignments, so moving a line
 * changes the order on the wire; an absent capture becomes null.
 */
#include "core/commands/json_records.h"

namespace tobrin::commands {
namespace {

// Keeps absent and empty apart: no value gives null, an empty string gives "".
nlohmann::ordered_json optional_string(const std::optional<std::string>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json capture_json(const std::optional<capture::Capture>& capture) {
  if (!capture) {
    return nullptr;
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["text"] = optional_string(capture->text);
  out["context"] = optional_string(capture->context);
  out["app"] = optional_string(capture->app);
  out["permission"] = capture::permission_text(capture->permission);
  out["via"] = capture::capture_via_text(capture->via);
  return out;
}

}  // namespace tobrin::commands
