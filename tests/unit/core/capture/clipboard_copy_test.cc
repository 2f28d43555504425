#include "core/capture/clipboard_copy.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace tobrin::capture {
namespace {

using namespace std::chrono_literals;
using ports::PasteboardItem;

constexpr const char* plain = "public.utf8-plain-text";

class FakeClock final : public WaitClock {
 public:
  std::chrono::steady_clock::time_point now() override { return now_; }
  // Advances the time at once instead of blocking. A polling loop that did not sleep between
  // checks would never reach its deadline with this clock.
  void sleep_for(std::chrono::milliseconds d) override { now_ += d; }
  std::chrono::milliseconds elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now_ - start_);
  }

 private:
  std::chrono::steady_clock::time_point start_{};
  std::chrono::steady_clock::time_point now_{};
};

class FakePasteboard final : public ports::Pasteboard {
 public:
  std::vector<std::vector<std::string>> item_types() override {
    std::vector<std::vector<std::string>> types;
    for (const PasteboardItem& item : items) {
      std::vector<std::string> t;
      for (const auto& pair : item) {
        t.push_back(pair.type);
      }
      // Advertised on each item but absent from its pairs, so data_for_type returns nullopt for
      // them, like a type that is listed but cannot deliver data.
      for (const auto& extra : unreadable_types) {
        t.push_back(extra);
      }
      types.push_back(std::move(t));
    }
    return types;
  }
  std::optional<std::string> data_for_type(std::size_t item, const std::string& type) override {
    // at() throws on an index past the last item, so a stale index fails the test instead of
    // reading out of bounds.
    for (const auto& pair : items.at(item)) {
      if (pair.type == type) {
        return pair.data;
      }
    }
    return std::nullopt;
  }
  std::uint64_t change_count() override { return count; }
  std::optional<std::string> plain_text() override {
    for (const PasteboardItem& item : items) {
      for (const auto& pair : item) {
        if (pair.type == plain) {
          return pair.data;
        }
      }
    }
    return std::nullopt;
  }
  // Clearing and writing each raise both counters, so a restore made of one clear and one write
  // adds 2 to count and 2 to writes.
  void clear_contents() override {
    items.clear();
    ++count;
    ++writes;
  }
  void write_items(const std::vector<PasteboardItem>& new_items) override {
    items = new_items;
    ++count;
    ++writes;
  }

  std::vector<PasteboardItem> items;
  std::vector<std::string> unreadable_types;
  std::uint64_t count = 7;
  // Counts changes made through the interface only. The fake copies assign items directly and
  // raise count alone, so 0 here means the code under test modified nothing.
  int writes = 0;
};

class FakeKeyboard final : public ports::CopyKeyboard {
 public:
  FakeKeyboard(FakePasteboard& pasteboard, FakeClock& clock)
      : pasteboard_(pasteboard), clock_(clock) {}
  // Derived from the clock rather than set by hand: the keys come up once enough sleeping has
  // passed. With 100 ms, they are down at 90 and up at 105.
  bool modifiers_down() override { return clock_.elapsed() < modifiers_held_for; }
  bool post_copy_keystroke() override {
    if (!can_post) {
      return false;
    }
    posted_at = clock_.elapsed();
    // With copies unset the keystroke still succeeds but items and count stay as they were, which
    // is how an application that ignores the copy looks.
    if (copies) {
      pasteboard_.items = {*copies};
      ++pasteboard_.count;
    }
    return true;
  }

  std::chrono::milliseconds modifiers_held_for{0};
  bool can_post = true;
  std::optional<PasteboardItem> copies;  // what the application puts there
  std::optional<std::chrono::milliseconds> posted_at;

 private:
  FakePasteboard& pasteboard_;
  FakeClock& clock_;
};

// Members initialize in declaration order, so clock and pasteboard exist before keyboard binds to
// them. Use it in place: a copied Fixture would have a keyboard still tied to the original's clock
// and pasteboard.
struct Fixture {
  FakeClock clock;
  FakePasteboard pasteboard;
  FakeKeyboard keyboard{pasteboard, clock};
  std::optional<std::string> run() {
    return copy_selection_via_clipboard(pasteboard, keyboard, clock);
  }
};

// The explicit length 3 keeps the binary bytes. Built from the literal alone, the string would end
// at the leading NUL and be empty.
const PasteboardItem three_types = {  // NOLINT(cert-err58-cpp){"public.rtf", "{\\rtf1 hi}"},
    {plain, "hi"},
    {"com.example.private", std::string("\0\x01\xff", 3)}};

TEST(ClipboardCopy, RestoresEveryItemWithItsTypesAndBytes) {
  struct Case {
    const char* name;
    std::vector<PasteboardItem> before;
  };
  const std::vector<Case> cases = {
      {"one item with three types", {three_types}},
      {"two items", {{{plain, "first"}}, {{"public.html", "<b>second</b>"}, {plain, "second"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.pasteboard.items = c.before;
    f.keyboard.copies = PasteboardItem{{plain, "selected"}};
    EXPECT_EQ(f.run(), "selected");
    EXPECT_EQ(f.pasteboard.items, c.before);
  }
}

// The first item reports just the unreadable type, so nothing can be saved from it, yet it must
// come back as an empty item to keep the item count and order.
TEST(ClipboardCopy, TypesWithoutDataAreSkippedAndEmptyItemsKept) {
  Fixture f;
  f.pasteboard.items = {{}, {{plain, "x"}}};
  f.pasteboard.unreadable_types = {"com.example.lazy"};
  f.keyboard.copies = PasteboardItem{{plain, "sel"}};
  EXPECT_EQ(f.run(), "sel");
  EXPECT_EQ(f.pasteboard.items, (std::vector<PasteboardItem>{{}, {{plain, "x"}}}));
}

TEST(ClipboardCopy, EmptyClipboardStaysEmpty) {
  Fixture f;
  f.keyboard.copies = PasteboardItem{{plain, "selected"}};
  EXPECT_EQ(f.run(), "selected");
  EXPECT_TRUE(f.pasteboard.items.empty());
}

TEST(ClipboardCopy, WaitsForTheModifiersUpToTheLimit) {
  // In steps of 15 ms, 90 is still under 100, so the post comes at 105; 495 is still under the 500
  // limit, so it comes at 510, even though the keys are still down.
  struct Case {
    std::chrono::milliseconds held;
    std::chrono::milliseconds posted_at;
  };
  // Polls of 15 ms: posted at the first poll that sees the keys up, or at
  // the 500 ms limit.
  for (const Case& c : {Case{0ms, 0ms}, Case{100ms, 105ms}, Case{5000ms, 510ms}}) {
    SCOPED_TRACE(c.held.count());
    Fixture f;
    f.keyboard.modifiers_held_for = c.held;
    f.keyboard.copies = PasteboardItem{{plain, "w"}};
    EXPECT_EQ(f.run(), "w");
    EXPECT_EQ(f.keyboard.posted_at, c.posted_at);
  }
}

TEST(ClipboardCopy, ApplicationIgnoringTheCopyLeavesTheClipboardUntouched) {
  Fixture f;
  f.pasteboard.items = {three_types};
  EXPECT_EQ(f.run(), std::nullopt);
  // A restore with identical items would pass the items check below, so the untouched counters are
  // what prove that nothing was written.
  EXPECT_EQ(f.pasteboard.writes, 0);
  EXPECT_EQ(f.pasteboard.count, 7U);
  EXPECT_EQ(f.pasteboard.items, std::vector<PasteboardItem>{three_types});
  // 400 ms limit polled every 20 ms.
  EXPECT_GE(f.clock.elapsed(), 400ms);
  EXPECT_LE(f.clock.elapsed(), 420ms);
}

TEST(ClipboardCopy, KeystrokeThatCannotBeMadeChangesNothing) {
  Fixture f;
  f.pasteboard.items = {three_types};
  f.keyboard.can_post = false;
  EXPECT_EQ(f.run(), std::nullopt);
  EXPECT_EQ(f.pasteboard.writes, 0);
}

// The change count moves but there is no plain text to return. The result is nullopt, yet the
// user's items must still replace the copied image.
TEST(ClipboardCopy, CopyWithoutPlainTextStillRestores) {
  Fixture f;
  f.pasteboard.items = {three_types};
  f.keyboard.copies = PasteboardItem{{"public.png", "PNG"}};
  EXPECT_EQ(f.run(), std::nullopt);
  EXPECT_EQ(f.pasteboard.items, std::vector<PasteboardItem>{three_types});
}

TEST(ClipboardCopy, CopiedTextIsTrimmedAndCapped) {
  struct Case {
    std::string copied;
    std::optional<std::string> expected;
  };
  // Whitespace-only text gives nullopt rather than an empty string, and 1200 characters are cut to
  // 1000.
  const std::vector<Case> cases = {
      {"  \n word \t\n", "word"},
      {std::string(1200, 'a'), std::string(1000, 'a')},
      {" \n ", std::nullopt},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.keyboard.copies = PasteboardItem{{plain, c.copied}};
    EXPECT_EQ(f.run(), c.expected);
  }
}

TEST(ClipboardCopy, SettlesThirtyMillisecondsAfterTheChange) {
  Fixture f;
  f.keyboard.copies = PasteboardItem{{plain, "w"}};
  EXPECT_EQ(f.run(), "w");
  // The keys are up and the copy lands at time 0, so neither polling loop sleeps and the whole 30
  // ms is the settling delay.
  EXPECT_EQ(f.clock.elapsed(), 30ms);
}

// The clipboard of the whole desktop, reached by two attempts at once.
class SharedPasteboard final : public ports::Pasteboard {
  // Takes a pointer to a member function without arguments; methods with arguments lock for
  // themselves. The lock covers a single call, not a whole attempt, so two attempts could still
  // interleave between calls, which is what the test below must be able to detect.
  template <typename F>
  auto with(F f) {
    const std::lock_guard held(mutex_);
    return (board_.*f)();
  }

 public:
  explicit SharedPasteboard(FakePasteboard& board) : board_(board) {}
  std::vector<std::vector<std::string>> item_types() override {
    return with(&FakePasteboard::item_types);
  }
  std::optional<std::string> data_for_type(std::size_t item, const std::string& type) override {
    const std::lock_guard held(mutex_);
    return board_.data_for_type(item, type);
  }
  std::uint64_t change_count() override { return with(&FakePasteboard::change_count); }
  std::optional<std::string> plain_text() override { return with(&FakePasteboard::plain_text); }
  void clear_contents() override { with(&FakePasteboard::clear_contents); }
  void write_items(const std::vector<PasteboardItem>& items) override {
    const std::lock_guard held(mutex_);
    board_.write_items(items);
  }
  // What the frontmost application does on the copy keystroke.
  void copy(const std::string& text) {
    const std::lock_guard held(mutex_);
    board_.items = {{{plain, text}}};
    ++board_.count;
  }

 private:
  static inline std::mutex mutex_;
  FakePasteboard& board_;
};

class HookKeyboard final : public ports::CopyKeyboard {
 public:
  explicit HookKeyboard(std::function<void()> on_post) : on_post_(std::move(on_post)) {}
  bool modifiers_down() override { return false; }
  bool post_copy_keystroke() override {
    // Runs on the caller's thread before the keystroke reports success, so whatever the hook
    // copies is on the clipboard before the attempt goes on.
    on_post_();
    return true;
  }

 private:
  std::function<void()> on_post_;
};

// A second press whose attempt starts while the first one's copy is on the
// clipboard. Without one attempt at a time, the second saves the first's
// copy and puts it back after the first restored the user's clipboard.
TEST(ClipboardCopy, AttemptsNeverInterleave) {
  FakePasteboard board;
  board.items = {{{plain, "the user's"}}};
  SharedPasteboard clipboard(board);
  std::promise<void> second_posted;
  std::promise<void> first_done;
  std::shared_future<void> first_finished = first_done.get_future().share();
  std::future<std::optional<std::string>> second;

  HookKeyboard second_keys([&] {
    // A promise can be set once, so this hook supports a single keystroke; a second one would
    // throw.
    second_posted.set_value();
    // Held until the first attempt ended: a wait that the guard makes
    // immediate, and that lets the first one finish without it.
    first_finished.wait_for(2s);
    clipboard.copy("second word");
  });
  HookKeyboard first_keys([&] {
    clipboard.copy("first word");
    // launch::async forces a real thread; a deferred task would not start until get(), after the
    // first attempt had ended. The future is stored outside the hook because the destructor of a
    // temporary one would block here until the second attempt finished, while that attempt waits
    // for this one.
    second = std::async(std::launch::async, [&] {
      // Each attempt has its own clock, since FakeClock has no locking.
      FakeClock clock;
      return copy_selection_via_clipboard(clipboard, second_keys, clock);
    });
    // With the guard the second attempt cannot get this far; give up then.
    second_posted.get_future().wait_for(500ms);
  });

  FakeClock clock;
  EXPECT_EQ(copy_selection_via_clipboard(clipboard, first_keys, clock), "first word");
  // Set before second.get(), otherwise the second hook would sit out its full 2 s wait.
  first_done.set_value();
  EXPECT_EQ(second.get(), "second word");
  // Read without the lock, which is fine once get() has returned and no other thread uses the
  // board.
  EXPECT_EQ(board.items, (std::vector<PasteboardItem>{{{plain, "the user's"}}}));
}

}  // namespace
}  // namespace tobrin::capture
