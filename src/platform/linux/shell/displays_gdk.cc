/*
 * Reads monitors and the pointer from GDK and turns its application pixels into device pixels by
 * multiplying with the scale factor. Nothing is cached, so each call reflects the display as it is
 * then.
 */
#include "platform/linux/shell/displays_gdk.h"

namespace tobrin::platform {
namespace {

// The origin is scaled along with the size: at scale 2, a 1920x1080 area at (1920, 0) becomes
// 3840x2160 at (3840, 0).
geometry::PixelRect scaled(const GdkRectangle& area, double scale) {
  return {area.x * scale, area.y * scale, area.width * scale, area.height * scale};
}

}  // namespace

std::vector<geometry::PixelDisplay> gdk_displays(GdkDisplay* display) {
  std::vector<geometry::PixelDisplay> result;
  const int count = gdk_display_get_n_monitors(display);
  for (int index = 0; index < count; ++index) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, index);
    const double scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle frame{};
    GdkRectangle work_area{};
    gdk_monitor_get_geometry(monitor, &frame);
    gdk_monitor_get_workarea(monitor, &work_area);
    result.push_back({scaled(frame, scale), scaled(work_area, scale), scale});
  }
  return result;
}

std::optional<geometry::PixelPoint> gdk_pointer_position(GdkDisplay* display) {
  GdkSeat* seat = gdk_display_get_default_seat(display);
  // A display may have no seat, and a seat no pointer; both end in nothing.
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) {
    return std::nullopt;
  }
  // Stays null if GDK fills in no screen, and then there is no root window to take a scale from.
  GdkScreen* screen = nullptr;
  double x = 0;
  double y = 0;
  gdk_device_get_position_double(pointer, &screen, &x, &y);
  if (screen == nullptr) {
    return std::nullopt;
  }
  // GDK reports application pixels; one scale holds for the whole X screen.
  const double scale = gdk_window_get_scale_factor(gdk_screen_get_root_window(screen));
  return geometry::PixelPoint{x * scale, y * scale};
}

std::optional<double> gdk_main_display_scale(GdkDisplay* display) {
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // The count is checked because index 0 exists only when there is a monitor; with none the result
  // is nothing.
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (monitor == nullptr) {
    return std::nullopt;
  }
  return static_cast<double>(gdk_monitor_get_scale_factor(monitor));
}

}  // namespace tobrin::platform
