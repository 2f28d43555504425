// Which of a Linux desktop's sources decides between the light and the dark
// style.
#include "platform/linux/rules/appearance_readings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace tobrin::platform {
namespace {

using enum ports::ColorScheme;
using ports::ColorScheme;

// Empty means that the portal gave no answer. That differs from 0, an answer without a preference,
// which keeps GNOME's key from being asked.
constexpr std::optional<std::uint32_t> no_portal;
// An absent key is likewise distinct from "default", though both lead on to GTK.
constexpr std::optional<const char*> no_key;

// Fills in the readings for one row. GNOME's value is set only when present, since an empty
// optional must not be dereferenced.
AppearanceReadings readings(std::optional<std::uint32_t> portal, std::optional<const char*> gnome,
                            bool gtk_prefer_dark, const char* gtk_theme) {
  AppearanceReadings out;
  out.portal = portal;
  if (gnome) {
    out.gnome = *gnome;
  }
  out.gtk_prefer_dark = gtk_prefer_dark;
  out.gtk_theme = gtk_theme;
  return out;
}

// Portal value 1 means dark and 2 light; another value goes straight to GTK, so 0 with GNOME's
// "prefer-dark" and the theme "Adwaita" gives light. GNOME's key counts only without a portal. GTK
// is dark if its flag is set or the theme's name contains "dark" in any case, as "Arc-DARKER"
// does.
TEST(AppearanceRuleTest, ThePortalThenGnomesKeyThenGtkDecide) {
  const struct {
    const char* name;
    std::optional<std::uint32_t> portal;
    std::optional<const char*> gnome;
    const char* gtk_theme;
    bool gtk_prefer_dark;
    ColorScheme expected;
  } cases[] = {
      {"nothing answers: GTK's plain defaults", no_portal, no_key, "", false, light},
      {"portal prefers dark", 1, no_key, "", false, dark},
      {"portal prefers light over a dark GTK theme", 2, no_key, "Adwaita-dark", true, light},
      {"portal prefers dark over GNOME's key saying light", 1, "prefer-light", "", false, dark},
      {"portal without preference: GTK's theme, not GNOME's key", 0, "prefer-dark", "Adwaita",
       false, light},
      {"portal without preference, dark GTK theme", 0, no_key, "Breeze-Dark", false, dark},
      {"portal without preference, GTK prefers dark", 0, no_key, "", true, dark},
      {"portal value it does not define: as no preference", 7, no_key, "", false, light},
      {"no portal, GNOME prefers dark", no_portal, "prefer-dark", "Adwaita", false, dark},
      {"no portal, GNOME prefers light over a dark GTK theme", no_portal, "prefer-light",
       "Yaru-dark", false, light},
      {"no portal, GNOME default: GTK's dark theme", no_portal, "default", "Yaru-dark", false,
       dark},
      {"no portal, GNOME default, light theme", no_portal, "default", "Adwaita", false, light},
      {"no portal, GNOME's value unknown: GTK", no_portal, "prefer-purple", "", true, dark},
      {"neither: GTK's prefer-dark flag", no_portal, no_key, "Adwaita", true, dark},
      {"neither: theme named dark in any case", no_portal, no_key, "Arc-DARKER", false, dark},
      {"neither: light theme", no_portal, no_key, "Breeze", false, light},
  };
  // The row's fields stand in another order than the function's parameters: the flag is passed
  // before the theme.
  for (const auto& c : cases) {
    EXPECT_EQ(color_scheme(readings(c.portal, c.gnome, c.gtk_prefer_dark, c.gtk_theme)), c.expected)
        << c.name;
  }
}

}  // namespace
}  // namespace tobrin::platform
