/*
 * Runs copy_selection against an in-memory desktop and checks which way it takes to the selected
 * text: a copy keystroke and a clipboard read, the PRIMARY selection, or neither. FakeDesktop
 * opens a FakeSession, which logs into the Record owned by the desktop, so the log can be read
 * after the session is gone. The last test needs no desktop and checks only how window names map
 * to copy keys.
 */
#include "core/capture/selection_copy.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace tobrin::capture {
namespace {

using namespace std::string_view_literals;

using ports::CopyKeys;

constexpr std::array shift_c_names = {"konsole"sv, "gnome-terminal"sv};
constexpr std::array no_key_names = {"xterm"sv};
constexpr std::array name_parts = {"term"sv};
// The order of the lists matters: names that copy with Control+Shift+C, names without a copy
// chord, then parts of names. "myterm" is in neither of the first two but contains "term", so it
// counts as a terminal without a chord.
constexpr TerminalList terminals{shift_c_names, no_key_names, name_parts};
// CopyRules::keystroke_needs_known_window, as an X11 and a Wayland session set it.
constexpr bool any_window = false;
constexpr bool known_window_only = true;

// Time moves only when the code under test sleeps, so a wait with a deadline runs through its full
// length without delaying the test.
class InstantClock final : public WaitClock {
 public:
  std::chrono::steady_clock::time_point now() override { return now_; }
  void sleep_for(std::chrono::milliseconds d) override { now_ += d; }

 private:
  std::chrono::steady_clock::time_point now_{};
};

// What the desktop did during one attempt.
struct Record {
  std::vector<CopyKeys> keystrokes;
  int primary_reads = 0;
  // What the user had on the clipboard before the attempt, and what must be there again
  // afterwards. An empty optional stands for a clipboard with no items.
  std::optional<std::string> clipboard = "earlier";
};

// A window that copies "copied" on any keystroke, over a clipboard of one
// plain-text item.
class FakeSession final : public ports::ClipboardSession, ports::Pasteboard {
 public:
  FakeSession(Record& record, std::optional<ports::FocusedWindow> window, bool owns_primary,
              std::optional<std::string> primary)
      : record_(record),
        window_(std::move(window)),
        owns_primary_(owns_primary),
        primary_(std::move(primary)) {}

  std::optional<ports::FocusedWindow> focused_window() override { return window_; }
  bool focused_window_offers_selection() override { return owns_primary_; }
  std::optional<std::string> offered_selection() override {
    // Counted even when primary_ is empty, because the cases tell "read but unusable" (1) from
    // "never asked for" (0).
    ++record_.primary_reads;
    return primary_;
  }
  // The session is its own pasteboard, so the reference is valid only as long as the session. The
  // base is private, which means code outside the class can reach it only through this call.
  ports::Pasteboard& pasteboard() override { return *this; }
  std::unique_ptr<ports::CopyKeyboard> keyboard(CopyKeys keys) override {
    return std::make_unique<Keyboard>(*this, keys);
  }

  std::vector<std::vector<std::string>> item_types() override {
    // Agrees with data_for_type and plain_text: one item of type "text" while there is data, and
    // no items at all after clear_contents.
    return record_.clipboard ? std::vector<std::vector<std::string>>{{"text"}}
                             : std::vector<std::vector<std::string>>{};
  }
  std::optional<std::string> data_for_type(std::size_t /*item*/,
                                           const std::string& /*type*/) override {
    return record_.clipboard;
  }
  std::uint64_t change_count() override { return changes_; }
  std::optional<std::string> plain_text() override { return record_.clipboard; }
  void clear_contents() override {
    // Clearing and writing each raise the change count, as the copy keystroke does, so a clear
    // followed by a write adds two.
    record_.clipboard.reset();
    ++changes_;
  }
  void write_items(const std::vector<ports::PasteboardItem>& items) override {
    // Keeps only the first type of the first item. An empty list makes at() throw, so a caller
    // that restores an empty clipboard must not come here.
    record_.clipboard = items.at(0).at(0).data;
    ++changes_;
  }

 private:
  // Holds a reference to the session that made it and must not outlive it.
  class Keyboard final : public ports::CopyKeyboard {
   public:
    Keyboard(FakeSession& session, CopyKeys keys) : session_(session), keys_(keys) {}
    bool modifiers_down() override { return false; }
    bool post_copy_keystroke() override {
      // The clipboard text and the change count are both updated before the call returns, so the
      // first look at the count after a keystroke already shows the copy.
      session_.record_.keystrokes.push_back(keys_);
      session_.record_.clipboard = "copied";
      ++session_.changes_;
      return true;
    }

   private:
    FakeSession& session_;
    CopyKeys keys_;
  };

  Record& record_;
  std::optional<ports::FocusedWindow> window_;
  bool owns_primary_;
  std::optional<std::string> primary_;
  std::uint64_t changes_ = 0;
};

class FakeDesktop final : public ports::ClipboardDesktop {
 public:
  std::unique_ptr<ports::ClipboardSession> open_session() override {
    // A null session is how an unreachable desktop is reported.
    if (!reachable) {
      return nullptr;
    }
    // The session takes its own copy of the window and of the PRIMARY state but refers to the
    // desktop's record. A test must therefore set the fields before the session opens and keep the
    // desktop alive while it is in use.
    return std::make_unique<FakeSession>(record, window, owns_primary, primary);
  }
  bool sends_chord(std::string_view /*accelerator*/) const override { return false; }

  bool reachable = true;
  std::optional<ports::FocusedWindow> window;
  bool owns_primary = false;
  std::optional<std::string> primary;
  Record record;
};

ports::FocusedWindow window_of(std::string instance, std::string app_class) {
  return ports::FocusedWindow{{std::move(instance), std::move(app_class)}};
}

TEST(SelectionCopy, ChoosesPrimaryOrKeystrokeByWindowAndSession) {
  struct Case {
    const char* name;
    bool keystroke_needs_known_window;
    std::optional<ports::FocusedWindow> window;
    bool owns_primary;
    std::optional<std::string> primary;
    std::optional<std::string> captured;
    std::vector<CopyKeys> keystrokes;
    int primary_reads;
  };
  const Case cases[] = {
      // Ordinary windows copy; an old PRIMARY of theirs is never read.
      {"editor",
       any_window,
       window_of("gedit", "Gedit"),
       true,
       "old",
       "copied",
       {CopyKeys::control_c},
       0},
      {"terminal with a copy chord",
       any_window,
       window_of("konsole", "Konsole"),
       true,
       "old",
       "copied",
       {CopyKeys::control_shift_c},
       0},
      {"no active window on X11",
       any_window,
       std::nullopt,
       false,
       std::nullopt,
       "copied",
       {CopyKeys::control_c},
       0},
      // Terminals without a copy chord: PRIMARY when their own client owns it.
      {"xterm owning PRIMARY",
       any_window,
       window_of("xterm", "XTerm"),
       true,
       "  a word\n",
       "a word",
       {},
       1},
      {"xterm not owning PRIMARY",
       any_window,
       window_of("xterm", "XTerm"),
       false,
       "someone else's",
       std::nullopt,
       {},
       0},
      {"unknown terminal", any_window, window_of("myterm", "MyTerm"), true, "word", "word", {}, 1},
      {"PRIMARY unreadable",
       any_window,
       window_of("xterm", "XTerm"),
       true,
       std::nullopt,
       std::nullopt,
       {},
       1},
      {"PRIMARY only blank",
       any_window,
       window_of("xterm", "XTerm"),
       true,
       " \n ",
       std::nullopt,
       {},
       1},
      {"password mask in PRIMARY",
       any_window,
       window_of("xterm", "XTerm"),
       true,
       "\u25CF\u25CF\u25CF\u25CF",
       std::nullopt,
       {},
       1},
      {"bullets in PRIMARY",
       any_window,
       window_of("xterm", "XTerm"),
       true,
       "\u2022\u2022",
       std::nullopt,
       {},
       1},
      {"asterisks in PRIMARY",
       any_window,
       window_of("xterm", "XTerm"),
       true,
       "*****",
       std::nullopt,
       {},
       1},
      {"mixed marks are text",
       any_window,
       window_of("xterm", "XTerm"),
       true,
       "\u25CF\u2022",
       "\u25CF\u2022",
       {},
       1},
      {"stars in a word are text",
       any_window,
       window_of("xterm", "XTerm"),
       true,
       "**ab",
       "**ab",
       {},
       1},
      // A Wayland session: no keystroke into a window that lacks the focus.
      {"Wayland, no window", known_window_only, std::nullopt, true, "word", std::nullopt, {}, 0},
      {"Wayland, X11 window",
       known_window_only,
       window_of("gedit", "Gedit"),
       false,
       std::nullopt,
       "copied",
       {CopyKeys::control_c},
       0},
      {"Wayland, X11 xterm",
       known_window_only,
       window_of("xterm", "XTerm"),
       true,
       "word",
       "word",
       {},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new desktop for each case keeps keystrokes and read counts from adding up across the
    // table.
    FakeDesktop desktop;
    desktop.window = c.window;
    desktop.owns_primary = c.owns_primary;
    desktop.primary = c.primary;
    InstantClock clock;
    // The second member of the braces is the rule about known windows. With it set and no window,
    // neither a keystroke nor a PRIMARY read may happen, even though the fake says PRIMARY is
    // owned.
    EXPECT_EQ(copy_selection(desktop, {terminals, c.keystroke_needs_known_window}, clock),
              c.captured);
    EXPECT_EQ(desktop.record.keystrokes, c.keystrokes);
    EXPECT_EQ(desktop.record.primary_reads, c.primary_reads);
    // Whatever path ran, the clipboard is the user's again.
    EXPECT_EQ(desktop.record.clipboard, "earlier");
  }
}

TEST(SelectionCopy, UnreachableDesktopGivesNothing) {
  FakeDesktop desktop;
  desktop.reachable = false;
  InstantClock clock;
  EXPECT_EQ(copy_selection(desktop, {terminals, false}, clock), std::nullopt);
}

// A full match in a list goes before the name part: "gnome-terminal" contains "term" but keeps its
// Control+Shift+C. With no names, empty names or no match, the answer is plain Control+C.
TEST(SelectionCopy, CopyKeysByWindowNames) {
  struct Case {
    std::vector<std::string> names;
    CopyKeys keys;
  };
  const Case cases[] = {
      {{"gedit", "Gedit"}, CopyKeys::control_c},
      {{}, CopyKeys::control_c},
      {{"", ""}, CopyKeys::control_c},
      // Compared without case, instance or class.
      {{"KONSOLE", "x"}, CopyKeys::control_shift_c},
      {{"x", "XTerm"}, CopyKeys::none},
      // Listed as a Control+Shift+C terminal: the name part does not make
      // it a terminal without a chord.
      {{"Gnome-Terminal", "Gnome-Terminal"}, CopyKeys::control_shift_c},
      // A terminal without a chord wins, whichever name says so.
      {{"konsole", "xterm"}, CopyKeys::none},
      {{"myterm", "MyTerm"}, CopyKeys::none},
      // Only whole names are listed.
      {{"konsole2", "Konsole2"}, CopyKeys::control_c},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.names));
    EXPECT_EQ(copy_keys_for_window(c.names, terminals), c.keys);
  }
}

}  // namespace
}  // namespace tobrin::capture
