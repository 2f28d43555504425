/*
 * Opens, hides and resizes the tray panel, with app.panel_state carrying what later steps need:
 * the remembered height, the last hiding time and the last opening. toggle_panel chooses between
 * open_panel and hide_panel_window, and fit_panel_window uses the recorded opening to keep a
 * resized panel by its icon. Window failures while opening or hiding are dropped, while fitting
 * reports them.
 */
#include "core/desktop/panel_window.h"

#include <vector>

#include "core/desktop/focus_rules.h"
#include "core/geometry/panel_placement.h"
#include "core/geometry/panel_state.h"
#include "core/util/rejection.h"
#include "core/util/thread_checker.h"

namespace tobrin::desktop {

using ports::WindowId;

namespace {

void open_panel(App& app, const ports::TrayEvent& event) {
  auto& windows = app.platform.windows;
  const std::vector<geometry::PixelDisplay> displays = windows.displays();
  const auto stored = geometry::read_panel_state(app.panel_state);
  const auto placement = geometry::place_panel(event.icon_rect, displays, stored.panel_height);
  // Without a placement the panel still opens, with the size and position it already had, and no
  // opening is recorded.
  if (placement) {
    (void)windows.set_size(WindowId::panel, {geometry::panel_width, placement->height});
    (void)windows.set_position(WindowId::panel, {placement->x, placement->y});
    geometry::record_panel_opening(app.panel_state, *placement);
  }
  (void)windows.show(WindowId::panel);
  (void)windows.focus(WindowId::panel);
  app.platform.events.emit("panel:open");
}

}  // namespace

void toggle_panel(App& app, const ports::TrayEvent& event) {
  TOBRIN_DCHECK_ON_THREAD(app.main_thread);
  if (event.kind != ports::TrayEventKind::click || event.button != ports::MouseButton::left ||
      event.state != ports::ButtonState::down) {
    return;
  }
  auto& windows = app.platform.windows;
  if (!windows.has_window(WindowId::panel)) {
    return;
  }
  // Stays empty when the query fails, so decide_panel_toggle can tell unknown from hidden.
  std::optional<bool> visible;
  if (auto answer = windows.is_visible(WindowId::panel)) {
    visible = *answer;
  }
  // Pressing the icon can take the focus from an open panel and hide it before the click arrives
  // here. The hiding time lets that press be ignored instead of opening the panel again.
  const auto last_hidden = geometry::read_panel_state(app.panel_state).last_hidden;
  switch (geometry::decide_panel_toggle(visible, last_hidden, app.now())) {
    case geometry::PanelToggle::hide:
      hide_panel_window(app, true);
      return;
    case geometry::PanelToggle::ignore:
      return;
    case geometry::PanelToggle::open:
      open_panel(app, event);
      return;
  }
}

void hide_panel_window(App& app, bool return_focus) {
  if (app.platform.windows.has_window(WindowId::panel)) {
    (void)app.platform.windows.hide(WindowId::panel);
  }
  // Recorded even when the window is missing or the hide failed, since neither outcome is checked.
  geometry::record_panel_hidden(app.panel_state, app.now());
  if (return_focus) {
    yield_focus(app);
  }
}

tl::expected<void, std::string> fit_panel_window(App& app, double height) {
  // Done before looking for the window, so the height counts for the next opening even when no
  // panel exists yet.
  const auto stored = geometry::remember_panel_height(app.panel_state, height);
  if (!stored) {
    return rejected(Rejection::lock);
  }
  auto& windows = app.platform.windows;
  if (!windows.has_window(WindowId::panel)) {
    return {};
  }
  std::optional<geometry::Rect> rect;
  auto position = windows.position(WindowId::panel);
  auto size = windows.size(WindowId::panel);
  // Both answers are needed to work out a rectangle; if either fails, rect stays empty and only
  // the size is set below.
  if (position && size) {
    rect = geometry::fit_panel_rect(height, stored->icon_display, stored->opened_above,
                                    {position->x, position->y, size->width, size->height});
  }
  if (!rect) {
    return windows.set_size(WindowId::panel, {geometry::panel_width, height});
  }
  // A failed resize stops here, so the panel is not moved to a place worked out for a height it
  // does not have.
  if (auto sized = windows.set_size(WindowId::panel, {rect->width, rect->height}); !sized) {
    return sized;
  }
  return windows.set_position(WindowId::panel, {rect->x, rect->y});
}

}  // namespace tobrin::desktop
