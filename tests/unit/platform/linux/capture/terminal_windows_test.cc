/*
 * Checks which copy keystroke, if any, suits a window, judged by its instance and class names
 * against the platform's list of terminals.
 */
#include "platform/linux/capture/terminal_windows.h"

#include <gtest/gtest.h>

namespace tobrin::platform {
namespace {

using ports::CopyKeys;

TEST(TerminalWindows, ChoosesTheCopyKeysByWindowClass) {
  struct Case {
    const char* instance;
    const char* app_class;
    CopyKeys keys;
  };
  const Case cases[] = {
      {"gedit", "Gedit", CopyKeys::control_c},
      {"Navigator", "firefox", CopyKeys::control_c},
      {"", "", CopyKeys::control_c},
      {"gnome-terminal-server", "Gnome-terminal", CopyKeys::control_shift_c},
      {"konsole", "konsole", CopyKeys::control_shift_c},
      {"Alacritty", "Alacritty", CopyKeys::control_shift_c},
      {"xterm", "XTerm", CopyKeys::none},
      {"urxvt", "URxvt", CopyKeys::none},
      // Unknown terminals get no keystroke at all.
      {"myterm", "MyTerm", CopyKeys::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.app_class);
    // Both names go in together, as one window. Two empty names count as no terminal and get plain
    // control_c, whereas an unlisted "MyTerm" gets none.
    const std::string names[] = {c.instance, c.app_class};
    EXPECT_EQ(capture::copy_keys_for_window(names, terminal_windows()), c.keys);
  }
}

}  // namespace
}  // namespace tobrin::platform
