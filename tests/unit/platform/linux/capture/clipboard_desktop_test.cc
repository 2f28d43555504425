#include <gtest/gtest.h>
// Xlib's macros (None, Bool, Status) must come after gtest.
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <map>
#include <thread>

#include "core/capture/selection_copy.h"
#include "desktop_fixture.h"
#include "platform/linux/capture/clipboard_desktop_linux.h"
#include "platform/linux/capture/terminal_windows.h"
#include "platform/linux/capture/x11/clipboard_owner_x11.h"
#include "platform/linux/capture/x11/selection_reader_x11.h"
#include "platform/linux/x11/active_window_x11.h"
#include "platform/linux/x11/display_x11.h"

namespace tobrin::testing {
namespace {

using namespace std::chrono_literals;
namespace x11 = platform::x11;

// The clipboard path as a capture runs it, over the X11 mechanisms; it
// serves the restored clipboard for as long as it lives.
class Copier {
 public:
  std::optional<std::string> copy_selection_via_clipboard() {
    capture::SteadyWaitClock clock;
    return capture::copy_selection(desktop_, {.terminals = platform::terminal_windows()}, clock);
  }

 private:
  platform::LinuxClipboardDesktop desktop_{platform::DisplayServer::x11};
};

// Large enough to travel incrementally both ways.
std::string large_value() {
  std::string bytes(std::size_t{300} * 1024, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>((i * 7 + 3) % 251);
  }
  return bytes;
}

// NOLINTNEXTLINE(cert-err58-cpp)
const std::vector<x11::ServedTarget> earlier_clipboard = {
    {"text/html", "text/html", 8, "<b>earlier</b>"},
    {"UTF8_STRING", "UTF8_STRING", 8, "earlier"},
    {"application/x-tobrin-test", "application/x-tobrin-test", 8, large_value()},
};

// The data targets of CLIPBOARD and their bytes, as any client reads them.
std::map<std::string, std::string> clipboard_now() {
  std::map<std::string, std::string> values;
  const x11::DisplayPtr display = x11::open_display();
  x11::SelectionReader reader(display.get(), 2s);
  const Atom clipboard = x11::intern(display.get(), "CLIPBOARD");
  const auto targets = reader.targets(clipboard);
  if (!targets) {
    return values;
  }
  for (const Atom target : *targets) {
    const std::string name = x11::atom_name(display.get(), target);
    if (name == "TARGETS" || name == "TIMESTAMP" || name == "MULTIPLE") {
      continue;
    }
    const auto data = reader.convert(clipboard, target);
    values[name] = data ? data->bytes : "<no answer>";
  }
  return values;
}

std::map<std::string, std::string> as_map(const std::vector<x11::ServedTarget>& targets) {
  std::map<std::string, std::string> values;
  for (const auto& t : targets) {
    values[t.target] = t.bytes;
  }
  return values;
}

bool clipboard_has_owner() {
  const x11::DisplayPtr display = x11::open_display();
  return XGetSelectionOwner(display.get(), x11::intern(display.get(), "CLIPBOARD")) != None;
}

void clear_clipboard() {
  const x11::DisplayPtr display = x11::open_display();
  XSetSelectionOwner(display.get(), x11::intern(display.get(), "CLIPBOARD"), None, CurrentTime);
  XSync(display.get(), False);
}

// Presses "x" and returns every key line the application printed before it,
// so no earlier keystroke can still be on its way.
std::vector<std::string> keys_received(SelectionAppProcess& app) {
  const x11::DisplayPtr display = x11::open_display();
  const KeyCode x = XKeysymToKeycode(display.get(), XK_x);
  XTestFakeKeyEvent(display.get(), x, True, CurrentTime);
  XTestFakeKeyEvent(display.get(), x, False, CurrentTime);
  XSync(display.get(), False);
  std::vector<std::string> lines;
  while (auto line = app.read_line(5s)) {
    if (*line == "key x") {
      return lines;
    }
    lines.push_back(*line);
  }
  ADD_FAILURE() << "the marker key never arrived";
  return lines;
}

// The window manager names the window active a little after it has the
// focus; the copier decides by the active window's class.
bool wait_active(unsigned long xid) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    const x11::DisplayPtr display = x11::open_display();
    if (const auto window = x11::active_window(display.get()); window && window->id == xid) {
      return true;
    }
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

class ClipboardCopierTest : public DesktopTest {
 protected:
  std::vector<std::string> app_args(std::vector<std::string> extra) const {
    std::vector<std::string> args = {
        "--text-file", paragraph_.file(), "--select",
        std::to_string(paragraph_.start) + ":" + std::to_string(paragraph_.end)};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
};

TEST_F(ClipboardCopierTest, CopiesTheSelectionAndServesTheEarlierTargetsBack) {
  x11::ClipboardOwner earlier;
  ASSERT_TRUE(earlier.serve(earlier_clipboard));
  ASSERT_EQ(clipboard_now(), as_map(earlier_clipboard));

  SelectionAppProcess app(app_args({"--no-primary"}), false);
  ASSERT_NE(app.wait_ready(), 0U);
  Copier copier;
  EXPECT_EQ(copier.copy_selection_via_clipboard(), paragraph_.word);
  EXPECT_EQ(clipboard_now(), as_map(earlier_clipboard));
}

TEST_F(ClipboardCopierTest, EmptyClipboardStaysEmpty) {
  clear_clipboard();
  SelectionAppProcess app(app_args({"--no-primary"}), false);
  ASSERT_NE(app.wait_ready(), 0U);
  Copier copier;
  EXPECT_EQ(copier.copy_selection_via_clipboard(), paragraph_.word);
  EXPECT_FALSE(clipboard_has_owner());
}

TEST_F(ClipboardCopierTest, PrimarySelectionOfATerminalIsReadWithoutAnyKeystroke) {
  x11::ClipboardOwner earlier;
  ASSERT_TRUE(earlier.serve(earlier_clipboard));
  SelectionAppProcess app(app_args({"--keys", "--class", "XTerm"}), false);
  ASSERT_TRUE(wait_active(app.wait_ready()));
  Copier copier;
  EXPECT_EQ(copier.copy_selection_via_clipboard(), paragraph_.word);
  EXPECT_TRUE(keys_received(app).empty());
  EXPECT_EQ(clipboard_now(), as_map(earlier_clipboard));
}

// A window that still owns PRIMARY with nothing selected (browsers keep it
// after deselecting): only a terminal without a copy keystroke reads it.
TEST_F(ClipboardCopierTest, StalePrimaryIsNotTheSelection) {
  struct Case {
    const char* wm_class;
    std::optional<std::string> captured;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"Selection_app", std::nullopt, {"key control+c"}},
      {"Firefox-esr", std::nullopt, {"key control+c"}},
      {"XTerm", "left over", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wm_class);
    x11::ClipboardOwner earlier;
    ASSERT_TRUE(earlier.serve(earlier_clipboard));
    SelectionAppProcess app({"--text-file", paragraph_.file(), "--select", "0:0", "--no-primary",
                             "--primary-text", "left over", "--keys", "--class", c.wm_class},
                            false);
    ASSERT_TRUE(wait_active(app.wait_ready()));
    {
      const x11::DisplayPtr display = x11::open_display();
      ASSERT_NE(XGetSelectionOwner(display.get(), XA_PRIMARY), static_cast<Window>(None));
    }
    Copier copier;
    EXPECT_EQ(copier.copy_selection_via_clipboard(), c.captured);
    EXPECT_EQ(keys_received(app), c.keys);
    EXPECT_EQ(clipboard_now(), as_map(earlier_clipboard));
  }
}

TEST_F(ClipboardCopierTest, TerminalsNeverReceiveControlC) {
  struct Case {
    const char* wm_class;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"XTerm", {}},
      {"Gnome-terminal", {"key control+shift+c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wm_class);
    x11::ClipboardOwner earlier;
    ASSERT_TRUE(earlier.serve(earlier_clipboard));
    SelectionAppProcess app(app_args({"--no-primary", "--keys", "--class", c.wm_class}), false);
    ASSERT_NE(app.wait_ready(), 0U);
    Copier copier;
    // Neither window copies for these keys: nothing comes back and the
    // clipboard is left alone.
    EXPECT_EQ(copier.copy_selection_via_clipboard(), std::nullopt);
    EXPECT_EQ(keys_received(app), c.keys);
    EXPECT_EQ(clipboard_now(), as_map(earlier_clipboard));
  }
}

}  // namespace
}  // namespace tobrin::testing

namespace tobrin::testing {
namespace {

// The shortcut's Shift still held down: the copy must go out as Control+C
// alone, or the text view would not copy.
TEST_F(ClipboardCopierTest, HeldModifierDoesNotChangeTheCopyChord) {
  clear_clipboard();
  SelectionAppProcess app(app_args({"--no-primary", "--keys"}), false);
  ASSERT_NE(app.wait_ready(), 0U);
  const x11::DisplayPtr display = x11::open_display();
  const KeyCode shift = XKeysymToKeycode(display.get(), XK_Shift_L);
  XTestFakeKeyEvent(display.get(), shift, True, CurrentTime);
  XSync(display.get(), False);

  Copier copier;
  EXPECT_EQ(copier.copy_selection_via_clipboard(), paragraph_.word);
  XTestFakeKeyEvent(display.get(), shift, False, CurrentTime);
  XSync(display.get(), False);
  EXPECT_EQ(keys_received(app), std::vector<std::string>{"key control+c"});
}

}  // namespace
}  // namespace tobrin::testing

namespace tobrin::testing {
namespace {

// A password entry's selection is in PRIMARY as mask characters, and the
// entry refuses to copy: nothing is captured and nothing changes.
TEST_F(ClipboardCopierTest, PasswordEntryGivesNothing) {
  x11::ClipboardOwner earlier;
  ASSERT_TRUE(earlier.serve(earlier_clipboard));
  SelectionAppProcess app({"--focus", "password", "--password", "hunter2"}, false);
  ASSERT_NE(app.wait_ready(), 0U);
  {
    const x11::DisplayPtr display = x11::open_display();
    ASSERT_NE(XGetSelectionOwner(display.get(), XA_PRIMARY), static_cast<Window>(None));
  }
  Copier copier;
  EXPECT_EQ(copier.copy_selection_via_clipboard(), std::nullopt);
  EXPECT_EQ(clipboard_now(), as_map(earlier_clipboard));
}

}  // namespace
}  // namespace tobrin::testing
