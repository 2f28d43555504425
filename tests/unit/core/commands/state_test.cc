/*
 * Asks for `state` over the fixture's fakes and checks the snapshot, then tests the notebook
 * choice alone as a plain function. A fixture test scripts the session store or the service's
 * replies, calls start(), and only then asks for `state` as one of the windows. Listed replies are
 * used up one per request, so the order of the calls decides which reply a snapshot rests on. The
 * count of `session:changed` events runs on through a test.
 */
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "core/commands/choose_notebook.h"

namespace tobrin::testing {
namespace {

using nlohmann::ordered_json;

// The default notebook stands second, so choosing it cannot be mistaken for falling back to the
// first. `extra` stands for a field the program has no use for.
const std::string two_notebooks =
    R"({"items":[{"id":"01HNOTEBOOKAAAAAAAAAAAAAAA","title":"English","targetLang":"en","extra":[1]},)"
    R"({"id":"01HNOTEBOOKBBBBBBBBBBBBBBB","title":"German","targetLang":"de","isDefault":true}]})";

using StateTest = AppFixture;

TEST_F(StateTest, SignedOutSnapshotKeepsShortcutCaptureAndPermission) {
  store_.clear();
  workspace_.set_permission(capture::Permission::missing);
  start();
  // The capture says `granted` while the workspace says `missing`: the snapshot must keep the two
  // permissions apart.
  app_->state.capture_slot.lock().value()->emplace(
      capture::Capture{std::nullopt, std::nullopt, "word", std::nullopt, "Editor",
                       capture::Permission::granted, capture::CaptureVia::clipboard});
  auto snapshot = call("popup", "state");
  ASSERT_TRUE(snapshot) << snapshot.error();
  // Compared as text, so the order of the keys counts too. Of the capture's three empty fields
  // only `context` appears, as null.
  EXPECT_EQ(snapshot->dump(),
            R"({"connected":false,"user":null,"notebooks":[],"notebookId":null,)"
            R"("capture":{"text":"word","context":null,"app":"Editor","permission":"granted",)"
            R"("via":"clipboard"},"shortcut":"CommandOrControl+Shift+L","permission":"missing",)"
            R"("version":"0.1.1"})");
  EXPECT_TRUE(service_.requests_to("/api/v1/notebooks").empty());
  EXPECT_EQ(events_.count_event("session:changed"), 0u);
}

TEST_F(StateTest, OfflineAfterOneFetchListsTheCachedNotebooks) {
  // The 200 fills the cache and the 500 makes the second call fall back on it. A failed fetch does
  // not count as signed out.
  service_.reply("GET", "/api/v1/notebooks", {{200, two_notebooks}, {500, "{}"}});
  start();
  auto first = call("panel", "state");
  auto second = call("panel", "state");
  ASSERT_TRUE(first && second);
  EXPECT_EQ((*first)["notebooks"], (*second)["notebooks"]);
  EXPECT_EQ((*second)["connected"], true);
  EXPECT_EQ((*second)["user"].dump(),
            R"({"id":"01HUSER","email":"ada@example.com","displayName":"Ada"})");
  EXPECT_EQ((*second)["notebooks"][0]["extra"], ordered_json::array({1}));  // passed untouched
  EXPECT_EQ((*second)["notebookId"], notebook_b);                           // the default one
}

TEST_F(StateTest, BareArrayAndItemsObjectGiveTheSameSnapshot) {
  const auto items = ordered_json::parse(two_notebooks)["items"].dump();
  // The third reply is neither an array nor an object with `items`; it reads as an empty list,
  // which leaves no notebook to choose.
  service_.reply("GET", "/api/v1/notebooks", {{200, two_notebooks}, {200, items}, {200, "{}"}});
  start();
  auto wrapped = call("settings", "state");
  auto bare = call("settings", "state");
  auto empty = call("settings", "state");
  ASSERT_TRUE(wrapped && bare && empty);
  EXPECT_EQ(*wrapped, *bare);
  EXPECT_EQ((*empty)["notebooks"], ordered_json::array());
  EXPECT_TRUE((*empty)["notebookId"].is_null());
}

TEST_F(StateTest, SessionEndedOnTheServiceSendsSessionChangedOnce) {
  service_.reply("POST", "/api/v1/auth/refresh", {{401, R"({"code":"invalid_token"})"}});
  start();
  auto snapshot = call("popup", "state");
  ASSERT_TRUE(snapshot);
  EXPECT_EQ((*snapshot)["connected"], false);
  EXPECT_TRUE((*snapshot)["user"].is_null());
  EXPECT_EQ(events_.count_event("session:changed"), 1u);
  ASSERT_TRUE(call("popup", "state"));  // no session any more: no request, no event
  EXPECT_EQ(events_.count_event("session:changed"), 1u);
}

TEST_F(StateTest, RefusedTokenWithTheSessionStillStoredSendsNoEvent) {
  // Renewal succeeds but the service keeps refusing: the session stays stored.
  service_.reply("GET", "/api/v1/notebooks", {{401, R"({"code":"unauthorized"})"}});
  start();
  for (int i = 0; i < 3; ++i) {
    auto snapshot = call("popup", "state");
    ASSERT_TRUE(snapshot);
    EXPECT_EQ((*snapshot)["connected"], false);
  }
  EXPECT_EQ(events_.count_event("session:changed"), 0u);
  EXPECT_TRUE(store_.stored().has_value());
}

TEST(ChooseNotebook, FallsBackFromTheSavedOneToTheDefaultToTheFirst) {
  const auto list = [](const char* text) {
    return commands::notebooks_of(ordered_json::parse(text));
  };
  struct Case {
    const char* name;
    std::optional<std::string> saved;
    std::vector<ordered_json> notebooks;
    std::optional<std::string> chosen;
  };
  // The saved id wins only if listed, then the entry whose `isDefault` is the boolean true, then
  // the first entry. With C saved and B marked "yes", the string does not count and A is chosen. A
  // first entry with the number 7 as id gives nothing: the choice does not move on to B.
  const std::vector<Case> cases = {
      {"saved and listed", "B", list(R"([{"id":"A","isDefault":true},{"id":"B"}])"), "B"},
      {"saved not listed", "C", list(R"([{"id":"A"},{"id":"B","isDefault":true}])"), "B"},
      {"no default", "C", list(R"([{"id":"A"},{"id":"B","isDefault":"yes"}])"), "A"},
      {"nothing saved", std::nullopt, list(R"({"items":[{"id":"A"},{"id":"B"}]})"), "A"},
      {"first has no string id", std::nullopt, list(R"([{"id":7},{"id":"B"}])"), std::nullopt},
      {"empty list", "A", list("[]"), std::nullopt},
      {"not a list", "A", list(R"({"items":{}})"), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(commands::choose_notebook(c.saved, c.notebooks), c.chosen) << c.name;
  }
}

}  // namespace
}  // namespace tobrin::testing
