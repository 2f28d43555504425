// Which window the shell treats how, and the labels the windows go by at the
// edges (the pages' bridge, the harness).
#include "core/desktop/window_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/ports/window_shell.h"

namespace tobrin::desktop {
namespace {

using ports::WindowId;

TEST(WindowRulesTest, EachWindowLivesByItsOwnRules) {
  struct Case {
    WindowId window;
    bool made_at_start, page_on_demand, dropped_when_hidden;
    TaskbarPresence taskbar;
    bool opens_for_key_press;
  };
  const Case cases[] = {
      // The card opens on the press that asked for it, and only it.
      {WindowId::popup, true, false, false, TaskbarPresence::never, true},
      // The panel drops down from the tray icon, which the setup step makes.
      {WindowId::panel, false, false, false, TaskbarPresence::never, false},
      // The settings window shows in the taskbar while it is open (regular
      // mode), and its page costs nothing while it is not wanted.
      {WindowId::settings, true, true, true, TaskbarPresence::in_regular_mode, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(ports::window_label(c.window)));
    const WindowRules rules = window_rules(c.window);
    EXPECT_EQ(rules.made_at_start, c.made_at_start);
    EXPECT_EQ(rules.page_on_demand, c.page_on_demand);
    EXPECT_EQ(rules.dropped_when_hidden, c.dropped_when_hidden);
    EXPECT_EQ(rules.taskbar, c.taskbar);
    EXPECT_EQ(rules.opens_for_key_press, c.opens_for_key_press);
  }
}

// A page dropped while hidden must be made again when the window is next
// wanted, not at once with the others (the web process replacement would
// otherwise load it straight back).
TEST(WindowRulesTest, ADroppedPageIsMadeOnDemand) {
  for (const WindowId window : ports::every_window) {
    const WindowRules rules = window_rules(window);
    EXPECT_TRUE(!rules.dropped_when_hidden || rules.page_on_demand) << ports::window_label(window);
  }
}

TEST(WindowLabelsTest, LabelsAreThePagesSpellingExactly) {
  const std::pair<WindowId, std::string_view> spelled[] = {
      {WindowId::popup, "popup"}, {WindowId::panel, "panel"}, {WindowId::settings, "settings"}};
  for (const auto& [window, label] : spelled) {
    EXPECT_EQ(ports::window_label(window), label);
    EXPECT_EQ(ports::window_from_label(label), window) << label;
  }
  for (const std::string_view unknown :
       {"", "other", "Popup", "SETTINGS", " panel", "popup ", "pop", "settings\n"}) {
    EXPECT_EQ(ports::window_from_label(unknown), std::nullopt) << unknown;
  }
  EXPECT_EQ(ports::window_from_label(std::string_view("panel\0", 6)), std::nullopt);
}

}  // namespace
}  // namespace tobrin::desktop
