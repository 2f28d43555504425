// Which installed desktop entry a window belongs to, so that the capture can
// name the application as the desktop's menus and docks do ("Firefox ESR",
// "Terminal") rather than by its raw window class.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tobrin::platform {

// What the window system says about a window and its process. Empty strings
// are unknown.
struct WindowIdentity {
  std::string application_id;  // _GTK_APPLICATION_ID, e.g. "org.gnome.Terminal"
  std::string wm_instance;     // WM_CLASS instance, e.g. "libreoffice-writer"
  std::string wm_class;        // WM_CLASS class, e.g. "Navigator"
  std::string executable;      // the process's executable path
};

// The parts of an installed desktop entry the match needs.
struct EntrySummary {
  std::string id;                // "org.gnome.Evince.desktop"
  std::string startup_wm_class;  // StartupWMClass, may be empty
  std::string executable;        // the program of Exec, as written there
  bool shown_in_menus = true;    // false for NoDisplay entries
};

// A native Wayland window as the compositor names it: its application id,
// which stands both for a GTK or Qt application id ("org.xfce.mousepad") and
// for an X11 class ("foot", "firefox-esr"). A trailing ".desktop", which some
// toolkits leave on, is dropped.
WindowIdentity wayland_window_identity(std::string_view app_id);

// The id of the entry that `window` belongs to, or nullopt when none fits.
// In order: the application id, StartupWMClass equal to the instance then the
// class, an entry named after the instance or class (as is, lower case,
// spaces as dashes, or as the last part of a reverse-DNS id), and last the
// executable's file name against the entries' programs. Among several fits
// of one rule an entry shown in menus wins, then the first given.
std::optional<std::string> match_desktop_entry(const WindowIdentity& window,
                                               std::span<const EntrySummary> entries);

}  // namespace tobrin::platform
