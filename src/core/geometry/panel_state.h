// Where the tray panel was last put, when it was last hidden and how tall its
// page wants to be; one record per process behind its own mutex. The mutex is
// held only to read or write the fields, never across a window call.
#pragma once

#include <chrono>
#include <optional>

#include "core/geometry/display_info.h"
#include "core/geometry/panel_placement.h"
#include "core/util/guarded.h"

namespace tobrin::geometry {

using Instant = std::chrono::steady_clock::time_point;

struct PanelState {
  std::optional<Rect> icon_rect;        // points, at the last opening; read by panel_add
  std::optional<Display> icon_display;  // the display holding the icon; read by fit_panel
  std::optional<Instant> last_hidden;
  double panel_height = panel_default_height;  // 160..640 once fitted
  bool opened_above = false;                   // fit_panel then keeps the bottom edge in place

  bool operator==(const PanelState&) const = default;
};

using PanelStateSlot = Guarded<PanelState>;

// The record, or its initial values when the mutex is poisoned.
PanelState read_panel_state(PanelStateSlot& slot);

// toggle_panel's write after a placement that found a display. Skipped when
// poisoned.
void record_panel_opening(PanelStateSlot& slot, const PanelPlacement& placement);

// hide_panel_window's write. Skipped when poisoned.
void record_panel_hidden(PanelStateSlot& slot, Instant now);

// fit_panel's write: stores the height (already clamped) for the next opening
// and answers the record as it now stands; nullopt when poisoned, which the
// command reports as "lock".
std::optional<PanelState> remember_panel_height(PanelStateSlot& slot, double height);

inline constexpr std::chrono::milliseconds panel_reopen_delay{300};

// A click that arrives within 300 ms of the panel hiding itself (or when the
// clock reads earlier than that hiding) must not reopen it: the same press
// that took the focus away from the panel is what hid it.
bool panel_reopen_too_soon(const std::optional<Instant>& last_hidden, Instant now);

enum class PanelToggle { hide, ignore, open };

// What a left press on the tray icon does once the panel window exists:
// visible → hide (with focus return); hidden within the reopen delay → ignore;
// otherwise open. A visibility that cannot be read (nullopt) counts as hidden.
PanelToggle decide_panel_toggle(const std::optional<bool>& visible,
                                const std::optional<Instant>& last_hidden, Instant now);

}  // namespace tobrin::geometry
