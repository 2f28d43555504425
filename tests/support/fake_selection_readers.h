// The desktop below the two ways of reading a selection, answering what a
// test set: the core's own reading and clipboard rules run over them.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/desktop/chord.h"
#include "core/ports/accessible_node.h"
#include "core/ports/clipboard_desktop.h"
#include "core/ports/selection_sources.h"
#include "core/text/utf8.h"

namespace tobrin::testing {

// One focused object: a password field, or a text whose selected part is
// `selection.text` with `selection.context` around it.
class FakeSelectionNode final : public ports::AccessibleNode {
 public:
  // Turns the selection into what an accessible object reports: its whole text and a character
  // range within it. With no selection, text_ stays empty and the readers below answer nullopt.
  FakeSelectionNode(std::optional<ports::AccessibilitySelection> selection, bool password_field)
      : selection_(std::move(selection)), password_field_(password_field) {
    if (!selection_) {
      return;
    }
    // The context holds the selection; without one the text is the
    // selection alone.
    const std::string& whole = selection_->context ? *selection_->context : selection_->text;
    const std::string_view bytes(whole);
    for (std::size_t i = 0; i < bytes.size();) {
      // One element per code point, so that counts and ranges are in characters while the source
      // strings are in bytes.
      const text::Decoded decoded = text::decode_utf8_at(bytes, i);
      text_.push_back(decoded.scalar);
      i += decoded.length;
    }
    // find() gives a byte offset, which is converted by counting the characters before it. For the
    // context "né ab" and the selection "ab", the offset is 4 because "é" takes two bytes, so
    // start is 3 and selected_ is {3, 5}. If the selection occurs more than once, the first place
    // is taken; if it is not found, the range starts at 0.
    const std::size_t at = whole.find(selection_->text);
    const auto start = static_cast<std::int64_t>(
        text::count_chars(bytes.substr(0, at == std::string::npos ? 0 : at)));
    selected_ = {start, start + static_cast<std::int64_t>(text::count_chars(selection_->text))};
  }

  bool is_password_field() override { return password_field_; }
  bool is_block() override { return true; }
  std::optional<ports::CharRange> text_selection() override {
    // A password field reports no selection even if the test set one.
    if (!selection_ || password_field_) {
      return std::nullopt;
    }
    return selected_;
  }
  std::optional<std::int64_t> character_count() override {
    if (!selection_) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(text_.size());
  }
  std::optional<std::string> text(ports::CharRange range) override {
    if (!selection_) {
      return std::nullopt;
    }
    const auto size = static_cast<std::int64_t>(text_.size());
    // Out-of-range requests are cut to the text instead of failing. The lower bound for end is the
    // clamped start, so a reversed range gives an empty string. With 5 characters, {3, 9} yields
    // characters 3 and 4, and {4, 2} yields nothing.
    const std::int64_t start = std::clamp<std::int64_t>(range.start, 0, size);
    const std::int64_t end = std::clamp<std::int64_t>(range.end, start, size);
    std::string out;
    for (std::int64_t i = start; i < end; ++i) {
      text::append_utf8(out, text_[static_cast<std::size_t>(i)]);
    }
    return out;
  }
  std::optional<geometry::PixelRect> range_extents(ports::CharRange range) override {
    // Bounds are known just for the exact selected range; a wider or narrower one gets nullopt, as
    // does a selection set without bounds.
    return selection_ && range == selected_ ? selection_->bounds : std::nullopt;
  }
  std::optional<geometry::PixelRect> character_extents(std::int64_t /*offset*/) override {
    return std::nullopt;
  }
  std::unique_ptr<AccessibleNode> embedded_object_at(std::int64_t /*offset*/) override {
    return nullptr;
  }
  std::optional<ports::Embedding> embedding() override { return std::nullopt; }
  std::vector<std::unique_ptr<AccessibleNode>> children() override { return {}; }

 private:
  std::optional<ports::AccessibilitySelection> selection_;
  bool password_field_;
  std::u32string text_;
  ports::CharRange selected_;
};

class FakeAccessibilityDesktop final : public ports::AccessibilityDesktop {
 public:
  void set_messaging_timeout(std::chrono::milliseconds /*timeout*/) override {}
  std::vector<std::unique_ptr<ports::AccessibleNode>> focused_nodes() override {
    // Counts the call itself, even when no object turns out to be focused. The counter is atomic,
    // so reads() needs no lock.
    ++reads_;
    const std::lock_guard held(mutex_);
    std::vector<std::unique_ptr<ports::AccessibleNode>> nodes;
    if (selection_ || password_field_) {
      // Each call builds a new node with its own copy of the selection, so a later set_selection()
      // does not alter nodes already handed out. With neither a selection nor a password field the
      // list is empty.
      nodes.push_back(std::make_unique<FakeSelectionNode>(selection_, password_field_));
    }
    return nodes;
  }
  bool first_contact() override { return false; }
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

// An ordinary focused application whose copy puts the text a test set on
// the clipboard. Without a text it cannot copy at all, so an attempt ends
// at once instead of waiting for a change that never comes.
class FakeClipboardDesktop final : public ports::ClipboardDesktop {
 public:
  std::unique_ptr<ports::ClipboardSession> open_session() override {
    // The session refers back to this object and keeps no clipboard state of its own. The desktop
    // must therefore outlive its sessions and their keyboards, and what one session writes is seen
    // by the next.
    return std::make_unique<Session>(*this);
  }
  void set_text(std::optional<std::string> text) {
    const std::lock_guard held(mutex_);
    text_ = std::move(text);
  }
  // Copy keystrokes posted.
  int copies() const { return copies_; }
  // The program's own rule: the harness answers set_shortcut as it does.
  bool sends_chord(std::string_view accelerator) const override {
    return desktop::is_copy_chord(accelerator);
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
    // The copy held in post_copy_keystroke() and a test in wait_for_copies() share this condition
    // variable, so all waiters are woken and each checks its own condition.
    changed_.notify_all();
  }
  void wait_for_copies(int n) {
    std::unique_lock held(mutex_);
    // The count runs from construction and is never reset, so n is a total, not a number of
    // further copies. There is no time limit: the call blocks until the n-th keystroke is posted.
    changed_.wait(held, [&] { return copies_ >= n; });
  }

 private:
  static constexpr std::string_view plain = "text/plain;charset=utf-8";

  // The session is its own pasteboard, handed out by pasteboard(), so that reference is valid only
  // as long as the session is.
  class Session final : public ports::ClipboardSession, ports::Pasteboard {
   public:
    explicit Session(FakeClipboardDesktop& desktop) : desktop_(desktop) {}
    std::optional<ports::FocusedWindow> focused_window() override {
      return ports::FocusedWindow{{"editor", "Editor"}};
    }
    // Nothing is offered directly, so the test's text can reach the reader only through the copy
    // keystroke.
    bool focused_window_offers_selection() override { return false; }
    std::optional<std::string> offered_selection() override { return std::nullopt; }
    ports::Pasteboard& pasteboard() override { return *this; }
    std::unique_ptr<ports::CopyKeyboard> keyboard(ports::CopyKeys /*keys*/) override {
      return std::make_unique<Keyboard>(desktop_);
    }

    std::vector<std::vector<std::string>> item_types() override {
      const std::lock_guard held(desktop_.mutex_);
      return desktop_.items_;
    }
    std::optional<std::string> data_for_type(std::size_t /*item*/,
                                             const std::string& type) override {
      const std::lock_guard held(desktop_.mutex_);
      // Text is kept for the plain type alone. Other types listed by item_types() have a name but
      // no data, and the item index makes no difference.
      return type == plain ? desktop_.clipboard_ : std::nullopt;
    }
    std::uint64_t change_count() override {
      const std::lock_guard held(desktop_.mutex_);
      return desktop_.changes_;
    }
    std::optional<std::string> plain_text() override {
      const std::lock_guard held(desktop_.mutex_);
      return desktop_.clipboard_;
    }
    void clear_contents() override {
      const std::lock_guard held(desktop_.mutex_);
      desktop_.clipboard_.reset();
      desktop_.items_.clear();
      // The count rises even if the clipboard was already empty, so a clear is visible as a
      // change.
      ++desktop_.changes_;
    }
    // The type lists are replaced as a whole, and the change count rises by one however many items
    // there are. Of several plain pairs, the last one's data is kept.
    void write_items(const std::vector<ports::PasteboardItem>& items) override {
      const std::lock_guard held(desktop_.mutex_);
      desktop_.items_.clear();
      for (const ports::PasteboardItem& item : items) {
        auto& types = desktop_.items_.emplace_back();
        for (const ports::PasteboardPair& pair : item) {
          types.push_back(pair.type);
          if (pair.type == plain) {
            desktop_.clipboard_ = pair.data;
          }
        }
      }
      ++desktop_.changes_;
    }

   private:
    FakeClipboardDesktop& desktop_;
  };

  class Keyboard final : public ports::CopyKeyboard {
   public:
    explicit Keyboard(FakeClipboardDesktop& desktop) : desktop_(desktop) {}
    bool modifiers_down() override { return false; }
    bool post_copy_keystroke() override {
      std::unique_lock held(desktop_.mutex_);
      // Counted and announced before the gate is checked, so wait_for_copies() can return while
      // this copy is still held.
      ++desktop_.copies_;
      desktop_.changed_.notify_all();
      // Waiting releases the mutex, which lets release_copies() in. The text is looked at only
      // afterwards, so a text set while the copy is held is the one that gets copied.
      desktop_.changed_.wait(held, [this] { return !desktop_.holding_; });
      if (!desktop_.text_) {
        // The attempt stays in copies_, but the clipboard and its change count are left untouched.
        return false;
      }
      desktop_.clipboard_ = desktop_.text_;
      desktop_.items_ = {{std::string(plain)}};
      // Copying the same text again still counts as a change, so a reader comparing counts notices
      // it.
      ++desktop_.changes_;
      return true;
    }

   private:
    FakeClipboardDesktop& desktop_;
  };

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::string> text_;
  bool holding_ = false;
  // Raised under the mutex so that waiters cannot miss it, and atomic so that copies() can read it
  // without locking.
  std::atomic<int> copies_{0};
  // The clipboard the copies land on.
  std::optional<std::string> clipboard_;
  std::vector<std::vector<std::string>> items_;
  std::uint64_t changes_ = 0;
};

}  // namespace tobrin::testing
