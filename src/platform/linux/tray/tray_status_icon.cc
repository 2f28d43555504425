/*
 * Shows the tray icon through GtkStatusIcon and turns its button events into tray events. The
 * constructor creates the icon, draws it once and connects the signals; embedding, theme changes
 * and a newly told style all lead back to the same redraw. The ink follows the colours the tray
 * announces over X11, then the told style, then GTK's theme. Presses and releases are reported
 * with the icon's rectangle, while the menu opens from GTK's own popup signal.
 */
#include "platform/linux/tray/tray_status_icon.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <string>

namespace tobrin::platform {
namespace {

// GtkStatusIcon is deprecated (its type checks too); it stays the one way
// into an XEmbed tray.
GtkStatusIcon* status_icon(GObject* object) {
  return reinterpret_cast<GtkStatusIcon*>(
      object);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
}

// The tray's foreground colour from _NET_SYSTEM_TRAY_COLORS, when it
// announces one: light ink means a dark panel.
std::optional<PanelShade> tray_announced_shade(GdkScreen* screen) {
  GdkDisplay* display = gdk_screen_get_display(screen);
  // Other GDK backends, such as Wayland, have no X selections to ask.
  if (!GDK_IS_X11_DISPLAY(display)) {
    return std::nullopt;
  }
  Display* x_display = GDK_DISPLAY_XDISPLAY(display);
  // The tray manager of a screen owns a selection named after its number, so screen 0 gives
  // "_NET_SYSTEM_TRAY_S0". The owner is the window that carries the colours.
  const std::string selection =
      "_NET_SYSTEM_TRAY_S" + std::to_string(gdk_x11_screen_get_screen_number(screen));
  const Window manager =
      XGetSelectionOwner(x_display, XInternAtom(x_display, selection.c_str(), False));
  if (manager == None) {
    return std::nullopt;
  }
  Atom type = None;
  int format = 0;
  unsigned long count = 0;  // NOLINT(google-runtime-int)
  unsigned long after = 0;  // NOLINT(google-runtime-int)
  unsigned char* data = nullptr;
  // The manager's window may vanish after the lookup. Without the trap, the resulting X error
  // would reach GDK's handler, which ends the program.
  gdk_x11_display_error_trap_push(display);
  const int status = XGetWindowProperty(
      x_display, manager, XInternAtom(x_display, "_NET_SYSTEM_TRAY_COLORS", False), 0, 12, False,
      XA_CARDINAL, &type, &format, &count, &after, &data);
  gdk_x11_display_error_trap_pop_ignored(display);
  std::optional<PanelShade> shade;
  if (status == Success && format == 32 && count >= 3 && data != nullptr) {
    // Xlib delivers format 32 data as an array of longs, 8 bytes each on 64-bit Linux, so reading
    // it as 32-bit integers would give wrong colours.
    const auto* rgb = reinterpret_cast<const unsigned long*>(data);  // NOLINT
    const double luminance =
        (0.2126 * static_cast<double>(rgb[0]) + 0.7152 * static_cast<double>(rgb[1]) +
         0.0722 * static_cast<double>(rgb[2])) /
        65535.0;
    // The weights add up to 1 and channels reach 65535: white ink gives 1.0 and so a dark panel,
    // black ink 0.0 and a light one. Exactly 0.5 counts as light.
    shade = luminance > 0.5 ? PanelShade::dark : PanelShade::light;
  }
  if (data != nullptr) {
    XFree(data);
  }
  return shade;
}

}  // namespace

StatusIconTray::StatusIconTray(TrayHandlers handlers) : Tray(std::move(handlers)) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  // The icon's window is realized inside gtk_status_icon_new and takes its
  // class then. gtk_status_icon_set_name would unrealize and show it again
  // while the tray maps it, which puts GDK's update freeze out of step
  // (Gdk-CRITICAL gdk_window_thaw_toplevel_updates): the class is given up
  // front instead.
  const std::string program_class(gdk_get_program_class());
  gdk_set_program_class("tobrin");
  GtkStatusIcon* icon = gtk_status_icon_new();
  gdk_set_program_class(program_class.c_str());
  const std::string tooltip(tooltip_text);
  gtk_status_icon_set_tooltip_text(icon, tooltip.c_str());
  gtk_status_icon_set_title(icon, tooltip.c_str());
  G_GNUC_END_IGNORE_DEPRECATIONS
  icon_.reset(G_OBJECT(icon));
  update_image();
  // A tray that starts or changes later may bring other colours.
  g_signal_connect_swapped(
      icon_.get(), "notify::embedded",
      G_CALLBACK(+[](gpointer data) { static_cast<StatusIconTray*>(data)->update_image(); }), this);
  // So does a switch between a light and a dark theme.
  for (const char* signal :
       {"notify::gtk-theme-name", "notify::gtk-application-prefer-dark-theme"}) {
    g_signal_connect_swapped(gtk_settings_get_default(), signal, G_CALLBACK(+[](gpointer data) {
                               static_cast<StatusIconTray*>(data)->update_image();
                             }),
                             this);
  }
  auto on_button = +[](GObject*, GdkEventButton* event, gpointer data) -> gboolean {
    static_cast<StatusIconTray*>(data)->on_button(*event);
    // FALSE lets GTK go on with its own handling, which raises "popup-menu" on a right press.
    // Returning TRUE would keep the menu from opening.
    return FALSE;
  };
  g_signal_connect(icon_.get(), "button-press-event", G_CALLBACK(on_button), this);
  g_signal_connect(icon_.get(), "button-release-event", G_CALLBACK(on_button), this);
  g_signal_connect(icon_.get(), "popup-menu",
                   G_CALLBACK(+[](GObject*, guint, guint, gpointer data) {
                     static_cast<StatusIconTray*>(data)->open_menu_at_pointer();
                   }),
                   this);
}

StatusIconTray::~StatusIconTray() {
  // The settings object outlives the tray, and its handlers carry `this`; so do the icon's, and
  // the icon itself is released only after this body.
  g_signal_handlers_disconnect_by_data(gtk_settings_get_default(), this);
  g_signal_handlers_disconnect_by_data(icon_.get(), this);
}

void StatusIconTray::update_image() {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  auto* icon = status_icon(icon_.get());
  GdkScreen* screen = gtk_status_icon_get_screen(icon);
  // The tray's own colours first: they are the panel's.
  const PanelShade shade = tray_announced_shade(screen).value_or(told_ ? *told_ : panel_shade());
  // At scale 2 the pixbuf is drawn at 64 x 72 pixels. The floor of 1 keeps the image from becoming
  // empty.
  const int scale = std::max(1, gdk_window_get_scale_factor(gdk_screen_get_root_window(screen)));
  const ObjectPtr<GdkPixbuf> pixbuf(tray_pixbuf(shade, scale));
  gtk_status_icon_set_from_pixbuf(icon, pixbuf.get());
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void StatusIconTray::set_color_scheme(desktop::ColorScheme scheme) {
  // Kept even while the tray announces its own colours, which take precedence; it counts as soon
  // as a tray announces none.
  told_ = panel_shade(scheme);
  update_image();
}

bool StatusIconTray::embedded() const {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return gtk_status_icon_is_embedded(status_icon(icon_.get())) != FALSE;
  G_GNUC_END_IGNORE_DEPRECATIONS
}

std::optional<geometry::PixelRect> StatusIconTray::icon_area() const {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GdkScreen* screen = nullptr;
  GdkRectangle area{};
  GtkOrientation orientation{};
  if (gtk_status_icon_get_geometry(status_icon(icon_.get()), &screen, &area, &orientation) ==
      FALSE) {
    return std::nullopt;
  }
  G_GNUC_END_IGNORE_DEPRECATIONS
  const double scale = gdk_window_get_scale_factor(gdk_screen_get_root_window(screen));
  // GTK reports logical units. At scale 2, an area of 22 x 22 at (10, 0) becomes 44 x 44 at (20,
  // 0).
  return geometry::PixelRect{area.x * scale, area.y * scale, area.width * scale,
                             area.height * scale};
}

void StatusIconTray::on_button(const GdkEventButton& event) {
  ports::TrayEvent tray_event;
  switch (event.type) {
    case GDK_BUTTON_PRESS:
      tray_event.kind = ports::TrayEventKind::click;
      tray_event.state = ports::ButtonState::down;
      break;
    // GDK sends this in addition to the second plain press, so a double click arrives as down, up,
    // down, double_click, up.
    case GDK_2BUTTON_PRESS:
      tray_event.kind = ports::TrayEventKind::double_click;
      tray_event.state = ports::ButtonState::down;
      break;
    case GDK_BUTTON_RELEASE:
      tray_event.kind = ports::TrayEventKind::click;
      tray_event.state = ports::ButtonState::up;
      break;
    default:
      return;  // the third press of a triple click
  }
  switch (event.button) {
    case 1:
      tray_event.button = ports::MouseButton::left;
      break;
    case 2:
      tray_event.button = ports::MouseButton::middle;
      break;
    case 3:
      tray_event.button = ports::MouseButton::right;
      break;
    // Further buttons, such as back and forward, are not reported.
    default:
      return;
  }
  // While GTK knows no geometry, a one-pixel rectangle at the pointer stands in for the icon.
  tray_event.icon_rect =
      icon_area().value_or(geometry::PixelRect{event.x_root, event.y_root, 1, 1});
  report(tray_event);
}

}  // namespace tobrin::platform
