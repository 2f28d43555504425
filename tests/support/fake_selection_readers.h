// The two selection readers of a capture, answering what a test set.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/ports/selection_sources.h"

namespace tobrin::testing {

class FakeAccessibilityReader final : public ports::AccessibilityReader {
 public:
  ports::AccessibilityReading read_focused_selection() override {
    ++reads_;
    const std::lock_guard held(mutex_);
    return ports::AccessibilityReading{selection_, password_field_};
  }
  // A focused password field: nothing is read.
  void set_password_field(bool password_field) {
    const std::lock_guard held(mutex_);
    password_field_ = password_field;
  }
  void set_selection(std::optional<ports::AccessibilitySelection> selection) {
    const std::lock_guard held(mutex_);
    selection_ = std::move(selection);
  }
  int reads() const { return reads_; }

 private:
  std::mutex mutex_;
  std::optional<ports::AccessibilitySelection> selection_;
  bool password_field_ = false;
  std::atomic<int> reads_{0};
};

class FakeClipboardCopier final : public ports::ClipboardCopier {
 public:
  std::optional<std::string> copy_selection_via_clipboard() override {
    std::unique_lock held(mutex_);
    ++copies_;
    changed_.notify_all();
    changed_.wait(held, [this] { return !holding_; });
    return text_;
  }
  void set_text(std::optional<std::string> text) {
    const std::lock_guard held(mutex_);
    text_ = std::move(text);
  }
  int copies() const { return copies_; }
  bool sends_chord(std::string_view accelerator) const override {
    const std::lock_guard held(mutex_);
    return sent_chords_.contains(std::string(accelerator));
  }
  void set_sent_chords(std::set<std::string> chords) {
    const std::lock_guard held(mutex_);
    sent_chords_ = std::move(chords);
  }
  // While set, a copy waits inside the attempt until the gate opens.
  void hold_copies() {
    const std::lock_guard held(mutex_);
    holding_ = true;
  }
  void release_copies() {
    {
      const std::lock_guard held(mutex_);
      holding_ = false;
    }
    changed_.notify_all();
  }
  void wait_for_copies(int n) {
    std::unique_lock held(mutex_);
    changed_.wait(held, [&] { return copies_ >= n; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::string> text_;
  std::set<std::string> sent_chords_;
  bool holding_ = false;
  std::atomic<int> copies_{0};
};

}  // namespace tobrin::testing
