/*
 * Checks how text passed to add_to_tobrin becomes a Capture and reaches the installed callback.
 * FakeWorkspace supplies the app name and permission that the capture carries. The tests look at
 * the collected captures right after each call, so the callback has to run before add_to_tobrin
 * returns.
 */
#include "core/capture/services_entry.h"

#include <gtest/gtest.h>

#include <vector>

namespace tobrin::capture {
namespace {

class FakeWorkspace final : public ports::Workspace {
 public:
  std::optional<std::string> frontmost_app_name() override { return app; }
  Permission accessibility_permission() override { return permission; }
  void request_accessibility_permission() override {}
  std::optional<std::string> app = "Gedit";
  Permission permission = Permission::not_needed;
};

TEST(ServicesEntry, DropsTextBeforeStartUpFinished) {
  FakeWorkspace workspace;
  ServicesEntry entry(workspace);
  // No callback is installed yet. The text is dropped and not queued, which is why presented is
  // still empty after install.
  entry.add_to_tobrin("word");
  std::vector<Capture> presented;
  entry.install([&](Capture c) { presented.push_back(std::move(c)); });
  EXPECT_TRUE(presented.empty());
  entry.add_to_tobrin("  word \n");
  ASSERT_EQ(presented.size(), 1U);
  EXPECT_EQ(presented[0], (Capture{.bounds = std::nullopt,
                                   .screen_bounds = std::nullopt,
                                   .text = "word",
                                   .context = std::nullopt,
                                   .app = "Gedit",
                                   .permission = Permission::not_needed,
                                   .via = CaptureVia::service}));
}

TEST(ServicesEntry, TextIsNormalizedAndMayBeAbsent) {
  FakeWorkspace workspace;
  workspace.app.reset();
  workspace.permission = Permission::missing;
  ServicesEntry entry(workspace);
  std::vector<Capture> presented;
  entry.install([&](Capture c) { presented.push_back(std::move(c)); });
  // The first callback stays in place, so this one fails the test if it ever runs.
  entry.install([](const Capture&) { ADD_FAILURE() << "a later install must be ignored"; });
  entry.add_to_tobrin(std::string(5000, 'z'));
  entry.add_to_tobrin(std::nullopt);
  entry.add_to_tobrin("   ");
  // Three calls give three captures: absent or blank text is still presented, only without a text.
  // The 5000 z's are cut to 1000.
  ASSERT_EQ(presented.size(), 3U);
  EXPECT_EQ(presented[0].text, std::string(1000, 'z'));
  EXPECT_EQ(presented[0].permission, Permission::missing);
  EXPECT_EQ(presented[0].app, std::nullopt);
  EXPECT_EQ(presented[1].text, std::nullopt);
  EXPECT_EQ(presented[2].text, std::nullopt);
  EXPECT_EQ(presented[2].via, CaptureVia::service);
}

}  // namespace
}  // namespace tobrin::capture
