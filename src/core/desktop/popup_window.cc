/*
 * Places, shows and resizes the card's window. present_card derives an anchor from the selection's
 * bounds, else the pointer, else the centre of the display if configured; place_card moves the
 * window there and records the placement. fit_popup_window starts from that record when a new
 * height comes in. Both hold the record's lock while they resize and move the window.
 */
#include "core/desktop/popup_window.h"

#include <optional>
#include <vector>

#include "core/desktop/press_steps.h"
#include "core/geometry/popup_placement.h"
#include "core/util/rejection.h"

namespace tobrin::desktop {

using ports::WindowId;

namespace {

std::vector<geometry::Display> displays_in_points(ports::WindowShell& windows) {
  return geometry::to_points(windows.displays());
}

std::optional<geometry::Rect> window_rect(ports::WindowShell& windows) {
  auto position = windows.position(WindowId::popup);
  auto size = windows.size(WindowId::popup);
  if (!position || !size) {
    return std::nullopt;
  }
  return geometry::Rect{position->x, position->y, size->width, size->height};
}

// Size, then position; the position is not set when the size failed.
ports::WindowResult apply_rect(ports::WindowShell& windows, const geometry::Rect& rect) {
  if (auto sized = windows.set_size(WindowId::popup, {rect.width, rect.height}); !sized) {
    return sized;
  }
  return windows.set_position(WindowId::popup, {rect.x, rect.y});
}

void place_card(App& app, const geometry::Anchor& anchor) {
  auto& windows = app.platform.windows;
  auto record = app.popup_placement.lock();  // held across the window calls
  // Stays empty when the size cannot be read, and place_popup is then asked without a present
  // height.
  std::optional<double> present_height;
  if (auto size = windows.size(WindowId::popup)) {
    present_height = size->height;
  }
  const auto displays = displays_in_points(windows);
  const auto placement = geometry::place_popup(displays, anchor, present_height);
  // No placement leaves the window and the record as they were; present_card still shows the card.
  if (!placement) {
    return;
  }
  (void)apply_rect(windows, placement->rect);
  // A poisoned lock costs only the record here, as the card has already been moved;
  // fit_popup_window, which needs the record, answers with a rejection instead.
  if (record) {
    **record = *placement;
  }
}

}  // namespace

void present_card(App& app, const capture::Capture& capture) {
  note_press_step(app, PressStep::card_presented);
  auto& windows = app.platform.windows;
  if (!windows.has_window(WindowId::popup)) {
    return;
  }
  // Bounds already in the capture win; screen_bounds are in pixels and are converted only when
  // there are none.
  std::optional<geometry::Rect> bounds = capture.bounds;
  if (!bounds && capture.screen_bounds) {
    bounds = geometry::to_points(*capture.screen_bounds, windows.displays());
  }
  std::optional<geometry::PixelPoint> pointer;
  std::optional<double> scale;
  // The pointer is asked for only without bounds. Its position is in pixels, so the main display's
  // scale goes along with it.
  if (!bounds) {
    pointer = windows.pointer_position();
    if (pointer) {
      scale = windows.main_display_scale();
    }
  }
  auto anchor = geometry::popup_anchor(bounds, pointer, scale);
  if (!anchor && app.config.centre_card_without_anchor) {
    anchor = geometry::centre_anchor(displays_in_points(windows));
  }
  // Without an anchor the window is shown where it last was, and the placement record is not
  // touched.
  if (anchor) {
    place_card(app, *anchor);
  }
  (void)windows.show(WindowId::popup);
  (void)windows.focus(WindowId::popup);
  note_press_step(app, PressStep::card_shown);
  // Sent after the show and focus calls, whose results are ignored, so the page is told even when
  // one of them failed.
  app.platform.events.emit("popup:open");
  note_press_step(app, PressStep::page_told);
}

tl::expected<void, std::string> fit_popup_window(App& app, double height) {
  auto& windows = app.platform.windows;
  if (!windows.has_window(WindowId::popup)) {
    return {};
  }
  // Empty when either the position or the size cannot be read; the fit is still attempted from the
  // record.
  const auto window = window_rect(windows);
  auto record = app.popup_placement.lock();
  if (!record) {
    return rejected(Rejection::lock);
  }
  const auto displays = displays_in_points(windows);
  const auto fit = geometry::fit_popup_height(height, **record, window, displays);
  // Without a placement only the size is applied; the position and the record stay as they are.
  if (!fit.placement) {
    return windows.set_size(WindowId::popup, {fit.rect.width, fit.rect.height});
  }
  // The record changes only after both window calls succeed, so a failed fit leaves the old
  // placement as the basis for the next one.
  if (auto applied = apply_rect(windows, fit.rect); !applied) {
    return applied;
  }
  **record = *fit.placement;
  return {};
}

}  // namespace tobrin::desktop
