/*
 * Checks how a window is matched to the desktop entry of its application. Windows are described by
 * application id, instance, class and executable, and matched against a shared list of sample
 * entries; Wayland windows are first turned into the same description from their id alone. A last
 * test gives one window several fitting entries to pin down which rule wins. An empty result means
 * that no entry fits.
 */
#include "platform/linux/rules/desktop_entry_match.h"

#include <gtest/gtest.h>

#include <vector>

namespace tobrin::platform {
namespace {

// Entries shaped like those Debian installs, plus a few that tempt a wrong
// match.
const std::vector<EntrySummary>& installed() {
  // The fields are the entry's id, its StartupWMClass, its program and whether menus show it.
  // Order matters for some traps: "hidden-twin" stands before "shown-twin" and "foot-server"
  // before "foot", so taking the first fit would give the wrong entry. The list is built once and
  // shared by reference.
  static const std::vector<EntrySummary> entries = {
      {"firefox-esr.desktop", "", "/usr/lib/firefox-esr/firefox-esr", true},
      {"chromium.desktop", "chromium", "/usr/bin/chromium", true},
      {"libreoffice-startcenter.desktop", "libreoffice-startcenter", "libreoffice", true},
      {"libreoffice-writer.desktop", "libreoffice-writer", "libreoffice", true},
      {"libreoffice-calc.desktop", "libreoffice-calc", "libreoffice", true},
      {"org.gnome.Evince.desktop", "", "evince", true},
      {"org.gnome.Evince-previewer.desktop", "", "evince-previewer", false},
      {"org.xfce.mousepad.desktop", "", "mousepad", true},
      {"org.xfce.mousepad-settings.desktop", "", "mousepad", true},
      {"org.gnome.Terminal.desktop", "", "gnome-terminal", true},
      {"debian-xterm.desktop", "", "xterm", true},
      {"debian-uxterm.desktop", "", "uxterm", true},
      {"featherpad.desktop", "", "featherpad", true},
      {"Zeal Docs.desktop", "", "zeal", true},
      {"hidden-twin.desktop", "TwinApp", "twin", false},
      {"shown-twin.desktop", "TwinApp", "twin", true},
      {"python-tool.desktop", "", "python3", true},
      {"org.example.Notes.desktop", "notes-main", "notes", true},
      {"foot-server.desktop", "", "foot", true},
      {"foot.desktop", "", "foot", true},
      {"footclient.desktop", "", "footclient", true},
  };
  return entries;
}

TEST(DesktopEntryMatch, ResolvesWindowsToTheirEntries) {
  struct Case {
    const char* what;
    // Filled in the order application id, instance, class, executable; an empty string means
    // unknown.
    WindowIdentity window;
    std::optional<std::string> id;
  };
  // Writer and Calc share the instance "libreoffice" and the executable, so their class has to
  // decide. For xterm no id or StartupWMClass fits, and the last part of "/usr/bin/xterm" equals
  // the entry's program. "python3.11" must not lead to the entry run by "python3", and the class
  // "Notes2" must not pass for "Notes".
  const Case cases[] = {
      {"firefox: the class is the entry id",
       {"", "Navigator", "firefox-esr", "/usr/lib/firefox-esr/firefox-esr"},
       "firefox-esr.desktop"},
      {"chromium: StartupWMClass",
       {"", "chromium", "Chromium", "/usr/lib/chromium/chromium"},
       "chromium.desktop"},
      {"writer: StartupWMClass on the class, not the shared instance",
       {"", "libreoffice", "libreoffice-writer", "/usr/lib/libreoffice/program/soffice.bin"},
       "libreoffice-writer.desktop"},
      {"calc from the same program",
       {"", "libreoffice", "libreoffice-calc", "/usr/lib/libreoffice/program/soffice.bin"},
       "libreoffice-calc.desktop"},
      {"evince: the application id",
       {"org.gnome.Evince", "evince", "Evince", "/usr/bin/evince"},
       "org.gnome.Evince.desktop"},
      {"evince without the id: last part of a reverse-DNS id",
       {"", "evince", "Evince", ""},
       "org.gnome.Evince.desktop"},
      {"mousepad: the application id beats the settings entry",
       {"org.xfce.mousepad", "mousepad", "Mousepad", "/usr/bin/mousepad"},
       "org.xfce.mousepad.desktop"},
      {"gnome-terminal: its server's class names no entry",
       {"org.gnome.Terminal", "gnome-terminal-server", "Gnome-terminal",
        "/usr/libexec/gnome-terminal-server"},
       "org.gnome.Terminal.desktop"},
      {"xterm: only the executable tells",
       {"", "xterm", "XTerm", "/usr/bin/xterm"},
       "debian-xterm.desktop"},
      {"featherpad (Qt): the class lowered",
       {"", "featherpad", "FeatherPad", "/usr/bin/featherpad"},
       "featherpad.desktop"},
      {"spaces in the class become part of the id",
       {"", "zeal", "Zeal Docs", ""},
       "Zeal Docs.desktop"},
      {"StartupWMClass in another case",
       {"", "NOTES-MAIN", "Notes", ""},
       "org.example.Notes.desktop"},
      {"an entry shown in menus wins a tie", {"", "twin", "TwinApp", ""}, "shown-twin.desktop"},
      {"an unknown application id falls through to the class",
       {"org.example.Gone", "featherpad", "FeatherPad", ""},
       "featherpad.desktop"},
      {"a script's interpreter names no application",
       {"", "mytool", "Mytool", "/usr/bin/python3.11"},
       std::nullopt},
      {"nothing fits", {"", "selection_app", "Notes2", "/tmp/selection_app"}, std::nullopt},
      {"nothing known", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A window without a match has to give an empty optional, not some nearest entry.
    EXPECT_EQ(match_desktop_entry(c.window, installed()), c.id);
  }
}

// A native Wayland window is known by its application id alone.
TEST(DesktopEntryMatch, WaylandAppIdsResolveAsWindowClassesDo) {
  struct Case {
    const char* app_id;
    std::optional<std::string> id;
  };
  // The id may already end in ".desktop", may differ in case, or may be just the last part of a
  // reverse-DNS id. The empty id must give nothing, although many sample entries have an empty
  // StartupWMClass that it would equal.
  const Case cases[] = {
      {"foot", "foot.desktop"},  // not its server's entry, of the same program
      {"footclient", "footclient.desktop"},
      {"org.xfce.mousepad", "org.xfce.mousepad.desktop"},
      {"org.gnome.Evince.desktop", "org.gnome.Evince.desktop"},
      {"evince", "org.gnome.Evince.desktop"},
      {"firefox-esr", "firefox-esr.desktop"},
      {"chromium", "chromium.desktop"},
      {"FeatherPad", "featherpad.desktop"},
      {"selection_app", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.app_id);
    // The id is converted to a window identity first, so both kinds of window go through the same
    // matching rules.
    EXPECT_EQ(match_desktop_entry(wayland_window_identity(c.app_id), installed()), c.id);
  }
}

TEST(DesktopEntryMatch, TheOrderOfTheRulesDecides) {
  // One window that fits several entries, each by a different rule: the
  // stronger rule must win whatever order the entries come in.
  const WindowIdentity window{"org.example.Editor", "editor", "Editor", "/usr/bin/ed-bin"};
  // Each of these four entries fits the window by one rule; the program "other" and the id
  // "wm.desktop" are fillers that fit nothing.
  const EntrySummary by_id{"org.example.Editor.desktop", "", "other", true};
  const EntrySummary by_wm_class{"wm.desktop", "editor", "other", true};
  const EntrySummary by_name{"editor.desktop", "", "other", true};
  // The directories differ, "/opt" against "/usr/bin", so this fits by the file name "ed-bin"
  // alone.
  const EntrySummary by_program{"program.desktop", "", "/opt/ed-bin", true};
  struct Case {
    std::vector<EntrySummary> entries;
    std::string id;
  };
  // Each row drops the strongest entry of the row before, so the next rule has to decide:
  // application id, StartupWMClass, entry name, program. The weakest comes first in the list, so a
  // matcher that took the first fit would fail the first three rows.
  const Case cases[] = {
      {{by_program, by_name, by_wm_class, by_id}, "org.example.Editor.desktop"},
      {{by_program, by_name, by_wm_class}, "wm.desktop"},
      {{by_program, by_name}, "editor.desktop"},
      {{by_program}, "program.desktop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(match_desktop_entry(window, c.entries), c.id);
  }
}

}  // namespace
}  // namespace tobrin::platform
