// Where the card window goes: next to the selection, or next to the pointer
// when there are no selection bounds, inside the usable part of one display.
// Pure arithmetic; the caller reads the displays, the pointer and the window
// and applies the answer on the main thread.
#pragma once

#include <optional>
#include <span>

#include "core/geometry/display_info.h"
#include "core/util/guarded.h"

namespace tobrin::geometry {

inline constexpr double popup_width = 360;
inline constexpr double popup_default_height = 420;
inline constexpr double popup_min_height = 120;
inline constexpr double popup_max_height = 620;
inline constexpr double popup_gap = 12;
inline constexpr double popup_margin = 8;
// A card more than this far from its stored position was moved by the user.
inline constexpr double popup_moved_threshold = 2;

// centre: the card in the middle of the anchor rectangle (a display's work
// area), where neither the selection nor the pointer can be placed against.
enum class AnchorMode { selection, pointer, centre };

struct Anchor {
  Rect rect;
  AnchorMode mode = AnchorMode::selection;

  bool operator==(const Anchor&) const = default;
};

// The card's last placement. `above` is false when the card sits below its
// anchor or was moved by the user.
struct PopupPlacement {
  Display display;
  Rect rect;
  bool above = false;

  bool operator==(const PopupPlacement&) const = default;
};

// One per process; starts empty and is never cleared. Held across the window
// calls of one placement or one fit. When poisoned, the presentation still
// places and shows the card but records nothing, and `fit_popup` rejects with
// "lock".
using PopupPlacementSlot = Guarded<std::optional<PopupPlacement>>;

// The anchor for a card: the selection's bounds when there are any, else a
// 0 × 0 rectangle at the pointer, converted from device pixels by the main
// display's scale (1 when it is unknown or not a positive finite number). nullopt when
// there are no bounds and the pointer cannot be read: the card then opens
// where it was last, unplaced.
// The anchor where there are no bounds and no pointer (a display system
// where applications' bounds are relative to their window and the pointer
// is not readable): the centre of the first display's work area, the main
// one. nullopt without displays.
std::optional<Anchor> centre_anchor(std::span<const Display> displays);

std::optional<Anchor> popup_anchor(const std::optional<Rect>& bounds,
                                   const std::optional<PixelPoint>& pointer,
                                   const std::optional<double>& main_scale);

// The height the card opens at: the window's present height when known and at
// least 120, capped at 620; otherwise 420.
double popup_start_height(const std::optional<double>& present_height);

// The card's rectangle for an anchor: the display under the anchor's centre
// (display_for_point), a width of 360 and the start height, both cut to the
// work area less a margin of 8; below the anchor when it fits, else above,
// else on the side with more room; then clamped into the area with the top
// and left edges winning. nullopt when there are no displays: the window is
// then neither moved nor resized. The caller sets the size, then the
// position, and stores the answer in the slot even when that failed.
std::optional<PopupPlacement> place_popup(std::span<const Display> displays, const Anchor& anchor,
                                          const std::optional<double>& present_height);

// A requested card height clamped to 120..620.
double clamp_popup_height(double height);

// What a fit does to the card window.
struct PopupFit {
  // Set the window's size to rect.width × rect.height; when `placement` is
  // set, then also its position to (rect.x, rect.y).
  Rect rect;
  // Present when the window is to be moved too; store it in the slot only when
  // both the size and the position were set.
  std::optional<PopupPlacement> placement;
};

// The window side of `fit_popup`, for a finite requested height. `stored` is
// the slot's value (read under the lock, which the caller keeps until the
// window calls are done); `window` is the card's present position and size,
// nullopt when either cannot be read.
//  - stored placement, window within 2 points of it: keeps the stored display
//    and side and grows from the stored rectangle;
//  - stored placement, window moved further: the display under the window's
//    centre (the stored one when there is none), growing downwards from where
//    the window is;
//  - nothing stored: the display under the window's centre, downwards;
//  - window unreadable, or nothing stored and no display: size only,
//    360 × the clamped height.
PopupFit fit_popup_height(double requested_height, const std::optional<PopupPlacement>& stored,
                          const std::optional<Rect>& window, std::span<const Display> displays);

}  // namespace tobrin::geometry
