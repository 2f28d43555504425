/*
 * Decides whether a window label may call a command, by finding the name in a constant table and
 * reading the column of that label. The table repeats the names and windows of the rows in
 * command_table.cc, and the two hold the same grants. Neither is derived from the other, so a
 * command that is added, renamed or granted to another window needs the change in both.
 */
#include "core/commands/grants.h"

#include <array>

namespace tobrin::commands {
namespace {

struct Grant {
  std::string_view command;
  bool popup;
  bool panel;
  bool settings;
};

// The flags are matched by position, as popup, panel, settings: `accessibility` with true, false,
// true lets in the popup and settings and keeps the panel out.
constexpr std::array grants{
    Grant{"state", true, true, true},
    Grant{"lookup", true, false, false},
    Grant{"add_word", true, false, false},
    Grant{"recent", false, true, false},
    Grant{"panel_add", false, true, false},
    Grant{"set_notebook", true, true, true},
    Grant{"get_settings", false, false, true},
    Grant{"set_shortcut", false, false, true},
    Grant{"answer_desktop_shortcut", false, false, true},
    Grant{"set_start_on_login", false, false, true},
    Grant{"app_info", false, false, true},
    Grant{"accessibility", true, false, true},
    Grant{"open_accessibility_settings", true, true, true},
    Grant{"open_settings", true, true, false},
    Grant{"open_web", false, true, false},
    Grant{"hide_popup", true, false, false},
    Grant{"fit_popup", true, false, false},
    Grant{"hide_panel", false, true, false},
    Grant{"fit_panel", false, true, false},
    Grant{"quit", false, true, false},
    Grant{"connect", true, true, true},
    Grant{"cancel_connect", true, true, true},
    Grant{"disconnect", false, false, true},
};

}  // namespace

bool is_granted(std::string_view label, std::string_view name) {
  for (const auto& grant : grants) {
    if (grant.command != name) {
      continue;
    }
    if (label == "popup") {
      return grant.popup;
    }
    if (label == "panel") {
      return grant.panel;
    }
    if (label == "settings") {
      return grant.settings;
    }
    return false;
  }
  return false;
}

}  // namespace tobrin::commands
