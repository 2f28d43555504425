// What the program knows about the text the user wants to add when the card
// opens, and how it was obtained.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/geometry/geometry.h"

namespace tobrin::capture {

enum class CaptureVia { accessibility, clipboard, service, typed, none };
enum class Permission { granted, missing, not_needed };

std::string_view capture_via_text(CaptureVia via);
std::string_view permission_text(Permission permission);

struct Capture {
  std::optional<geometry::Rect> bounds;  // only to place the card; never sent to the pages
  std::optional<std::string> text;       // trimmed, at most 1000 scalar values, never empty
  std::optional<std::string> context;
  std::optional<std::string> app;
  Permission permission = Permission::granted;
  CaptureVia via = CaptureVia::none;

  bool operator==(const Capture&) const = default;
};

}  // namespace tobrin::capture
