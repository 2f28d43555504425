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
  // Only to place the card; never sent to the pages. In points, or (read
  // through the accessibility bus) in device pixels, converted by the
  // display's scale where the card is placed.
  std::optional<geometry::Rect> bounds;
  std::optional<geometry::PixelRect> screen_bounds;
  std::optional<std::string> text;  // trimmed, at most 1000 scalar values, never empty
  std::optional<std::string> context;
  std::optional<std::string> app;
  Permission permission = Permission::granted;
  CaptureVia via = CaptureVia::none;

  bool operator==(const Capture&) const = default;
};

}  // namespace tobrin::capture
