#include "core/desktop/window_rules.h"

namespace tobrin::desktop {

WindowRules window_rules(ports::WindowId window) {
  switch (window) {
    case ports::WindowId::popup:
      return {.opens_for_key_press = true};
    case ports::WindowId::panel:
      return {.made_at_start = false};
    case ports::WindowId::settings:
      // Seldom open and the heaviest page: it costs nothing until wanted.
      return {.page_on_demand = true,
              .dropped_when_hidden = true,
              .taskbar = TaskbarPresence::in_regular_mode};
  }
  return {};
}

}  // namespace tobrin::desktop
