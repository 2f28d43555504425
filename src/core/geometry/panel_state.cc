/*
 * Reads and writes the panel record through its lock, and decides what a press on the tray icon
 * does. The decision functions take plain values, so they run without the lock.
 */
#include "core/geometry/panel_state.h"

namespace tobrin::geometry {

PanelState read_panel_state(PanelStateSlot& slot) {
  return slot.snapshot().value_or(PanelState{});
}

void record_panel_opening(PanelStateSlot& slot, const PanelPlacement& placement) {
  // One lock covers all three fields, so a reader cannot pair one opening's display with another's
  // side.
  if (auto state = slot.lock()) {
    (*state)->icon_rect = placement.icon_rect;
    (*state)->icon_display = placement.display;
    (*state)->opened_above = placement.opened_above;
  }
}

void record_panel_hidden(PanelStateSlot& slot, Instant now) {
  if (auto state = slot.lock()) {
    (*state)->last_hidden = now;
  }
}

std::optional<PanelState> remember_panel_height(PanelStateSlot& slot, double height) {
  auto state = slot.lock();
  if (!state) {
    return std::nullopt;
  }
  (*state)->panel_height = height;
  return **state;
}

bool panel_reopen_too_soon(const std::optional<Instant>& last_hidden, Instant now) {
  // steady_clock durations are signed: a clock reading earlier than the hiding
  // gives a negative difference, which counts as too soon.
  return last_hidden && now - *last_hidden < panel_reopen_delay;
}

PanelToggle decide_panel_toggle(const std::optional<bool>& visible,
                                const std::optional<Instant>& last_hidden, Instant now) {
  // Visibility is tested first, so a visible panel hides however recent the last hiding was.
  if (visible.value_or(false)) {
    return PanelToggle::hide;
  }
  // Hidden 299 ms ago gives ignore, 300 ms ago gives open.
  return panel_reopen_too_soon(last_hidden, now) ? PanelToggle::ignore : PanelToggle::open;
}

}  // namespace tobrin::geometry
