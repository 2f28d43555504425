// Which of the desktop's sources decides between the light and the dark
// style, and the follower that tells only real changes.
#include "core/desktop/appearance.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tobrin::desktop {
namespace {

using enum ColorScheme;
using ports::AppearanceReadings;

constexpr std::optional<std::uint32_t> no_portal;
constexpr std::optional<const char*> no_key;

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
  for (const auto& c : cases) {
    EXPECT_EQ(color_scheme(readings(c.portal, c.gnome, c.gtk_prefer_dark, c.gtk_theme)), c.expected)
        << c.name;
  }
}

TEST(AppearanceRuleTest, NamesAsThePagesAreTold) {
  EXPECT_EQ(color_scheme_name(dark), "dark");
  EXPECT_EQ(color_scheme_name(light), "light");
}

class ScriptedSource final : public ports::AppearanceSource {
 public:
  ports::AppearanceReadings read() const override { return readings; }
  void set_change_handler(std::function<void()> changed) override { handler = std::move(changed); }
  void change(ports::AppearanceReadings next) {
    readings = std::move(next);
    handler();
  }
  ports::AppearanceReadings readings;
  std::function<void()> handler;
};

TEST(AppearanceFollowerTest, TellsTheSchemeAtOnceAndThenOnlyItsChanges) {
  ScriptedSource source;
  source.readings = readings(no_portal, "prefer-dark", false, "");
  std::vector<ColorScheme> told;
  {
    AppearanceFollower follower(source);
    follower.follow([&](ColorScheme scheme) { told.push_back(scheme); });
    EXPECT_EQ(told, std::vector<ColorScheme>{dark});

    // The portal answers later, agreeing: nothing new to tell.
    source.change(readings(1, "prefer-dark", false, ""));
    source.change(readings(2, "prefer-dark", false, ""));
    // A theme change the portal's answer overrules.
    source.change(readings(2, "prefer-dark", false, "Adwaita-dark"));
    source.change(readings(0, "prefer-dark", false, "Adwaita-dark"));
    EXPECT_EQ(told, (std::vector<ColorScheme>{dark, light, dark}));
    EXPECT_EQ(follower.current(), dark);
  }
  // Gone with the follower: the source no longer calls it.
  EXPECT_FALSE(source.handler);
}

}  // namespace
}  // namespace tobrin::desktop
