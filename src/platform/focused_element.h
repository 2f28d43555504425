// The focused element of the frontmost application as the accessibility
// reader sees it: a few attributes, each of which can fail on its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/capture/capture.h"

namespace tobrin::platform {

// A text range counted in UTF-16 code units.
struct Utf16Range {
  std::int64_t location = 0;
  std::int64_t length = 0;

  bool operator==(const Utf16Range&) const = default;
};

class FocusedElement {
 public:
  virtual ~FocusedElement() = default;
  // True for a password field; a failed read counts as false.
  virtual bool is_secure_text_field() = 0;
  virtual std::optional<std::string> selected_text() = 0;
  virtual std::optional<Utf16Range> selected_text_range() = 0;
  // The element's whole text as UTF-16 code units (unpaired surrogates kept).
  virtual std::optional<std::u16string> value() = 0;
  // The screen rectangle of `range` as reported, before any filtering.
  virtual std::optional<capture::ScreenRect> bounds_for_range(const Utf16Range& range) = 0;
};

class AccessibilityDesktop {
 public:
  virtual ~AccessibilityDesktop() = default;
  // The limit of every accessibility call made after this one.
  virtual void set_messaging_timeout(std::chrono::milliseconds timeout) = 0;
  virtual std::unique_ptr<FocusedElement> focused_element() = 0;
};

}  // namespace tobrin::platform
