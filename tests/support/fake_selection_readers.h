// The two selection readers of a capture, answering what a test set.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "platform/selection_sources.h"

namespace tobrin::testing {

class FakeAccessibilityReader final : public platform::AccessibilityReader {
 public:
  platform::AccessibilityReading read_focused_selection() override {
    ++reads_;
    const std::lock_guard held(mutex_);
    return platform::AccessibilityReading{selection_, password_field_};
  }
  // A focused password field: nothing is read.
  void set_password_field(bool password_field) {
    const std::lock_guard held(mutex_);
    password_field_ = password_field;
  }
  void set_selection(std::optional<platform::AccessibilitySelection> selection) {
    const std::lock_guard held(mutex_);
    selection_ = std::move(selection);
  }
  int reads() const { return reads_; }

 private:
  std::mutex mutex_;
  std::optional<platform::AccessibilitySelection> selection_;
  bool password_field_ = false;
  std::atomic<int> reads_{0};
};

class FakeClipboardCopier final : public platform::ClipboardCopier {
 public:
  std::optional<std::string> copy_selection_via_clipboard() override {
    ++copies_;
    const std::lock_guard held(mutex_);
    return text_;
  }
  void set_text(std::optional<std::string> text) {
    const std::lock_guard held(mutex_);
    text_ = std::move(text);
  }
  int copies() const { return copies_; }

 private:
  std::mutex mutex_;
  std::optional<std::string> text_;
  std::atomic<int> copies_{0};
};

}  // namespace tobrin::testing
