// The follower of the system's light or dark style, which tells only real
// changes, and the names the pages are told.
#include "core/desktop/appearance.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace tobrin::desktop {
namespace {

using enum ColorScheme;

TEST(AppearanceRuleTest, NamesAsThePagesAreTold) {
  EXPECT_EQ(color_scheme_name(dark), "dark");
  EXPECT_EQ(color_scheme_name(light), "light");
}

class ScriptedSource final : public ports::AppearanceSource {
 public:
  ColorScheme read() const override { return scheme; }
  void set_change_handler(std::function<void()> changed) override { handler = std::move(changed); }
  void change(ColorScheme next) {
    scheme = next;
    handler();
  }
  ColorScheme scheme = light;
  std::function<void()> handler;
};

TEST(AppearanceFollowerTest, TellsTheSchemeAtOnceAndThenOnlyItsChanges) {
  ScriptedSource source;
  source.scheme = dark;
  std::vector<ColorScheme> told;
  {
    AppearanceFollower follower(source);
    follower.follow([&](ColorScheme scheme) { told.push_back(scheme); });
    EXPECT_EQ(told, std::vector<ColorScheme>{dark});

    // A source reports changes that leave the answer as it was: nothing new
    // to tell.
    source.change(dark);
    source.change(light);
    source.change(light);
    source.change(dark);
    EXPECT_EQ(told, (std::vector<ColorScheme>{dark, light, dark}));
    EXPECT_EQ(follower.current(), dark);
  }
  // Gone with the follower: the source no longer calls it.
  EXPECT_FALSE(source.handler);
}

}  // namespace
}  // namespace tobrin::desktop
