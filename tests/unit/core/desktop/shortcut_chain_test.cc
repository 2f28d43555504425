// The desktop's ways of carrying the shortcut, tried in turn, over fake ways
// whose answers the test chooses.
#include "core/desktop/shortcut_chain.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/fake_hotkeys.h"
#include "support/registration.h"

namespace tobrin::desktop {
namespace {

using enum ShortcutMechanism;
using ports::Registration;
using testing::FakeHotkeys;

// Ways as the test sets them up before the chain opens them; the chain owns
// them once opened, the test keeps looking at them.
class Ways {
 public:
  // `mechanism` opens, as a fake named by its mechanism, set up by `prepare`.
  void offer(
      ShortcutMechanism mechanism,
      const std::function<void(FakeHotkeys&)>& prepare = [](FakeHotkeys&) {}) {
    prepare_[mechanism] = prepare;
  }

  ShortcutChain::Opener opener() {
    return [this](ShortcutMechanism mechanism) -> ShortcutWay {
      opened_.push_back(mechanism);
      const auto found = prepare_.find(mechanism);
      if (found == prepare_.end()) {
        return {};
      }
      auto way = std::make_unique<FakeHotkeys>();
      way->set_setup({.mechanism = mechanism,
                      .instructions = std::nullopt,
                      .needs_agreement = false,
                      .agreed = false,
                      .status = ports::ShortcutStatus::held,
                      .desktop_name = {}});
      found->second(*way);
      fakes_[mechanism] = way.get();
      // Only the desktop's settings keep an entry of their own.
      FakeHotkeys* entry = mechanism == desktop_settings ? way.get() : nullptr;
      return {.hotkeys = std::move(way), .desktop_entry = entry};
    };
  }

  FakeHotkeys& operator[](ShortcutMechanism mechanism) { return *fakes_.at(mechanism); }
  const std::vector<ShortcutMechanism>& opened() const { return opened_; }

 private:
  std::map<ShortcutMechanism, std::function<void(FakeHotkeys&)>> prepare_;
  std::map<ShortcutMechanism, FakeHotkeys*> fakes_;
  std::vector<ShortcutMechanism> opened_;
};

const std::vector<ShortcutMechanism> kde_order = {desktop_request, desktop_service, by_hand};

using testing::register_now;

TEST(ShortcutChainTest, AWayThatNeverHeldTheShortcutGivesWayWhenItCannotBindIt) {
  const struct {
    const char* name;
    std::function<void(FakeHotkeys&)> desktop_request;
    std::optional<Registration> answer;
    ShortcutMechanism mechanism;
  } cases[] = {
      {"the portal binds", [](FakeHotkeys&) {}, Registration::registered, desktop_request},
      // Keys another application holds: another way would not help.
      {"the keys are taken", [](FakeHotkeys& f) { f.mark_taken("Alt+K"); }, Registration::taken,
       desktop_request},
      {"the portal does not bind", [](FakeHotkeys& f) { f.set_unavailable(true); },
       Registration::registered, desktop_service},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ways ways;
    ways.offer(desktop_request, c.desktop_request);
    ways.offer(desktop_service);
    ways.offer(by_hand);
    ShortcutChain chain(kde_order, ways.opener());
    EXPECT_EQ(ways.opened(), std::vector<ShortcutMechanism>{desktop_request});
    EXPECT_EQ(register_now(chain, "Alt+K"), c.answer);
    EXPECT_EQ(chain.setup().mechanism, c.mechanism);
  }
}

TEST(ShortcutChainTest, TheNextWayGetsTheRequestWhenTheDesktopAnswersLater) {
  Ways ways;
  ways.offer(desktop_request, [](FakeHotkeys& f) { f.answer_later(true); });
  ways.offer(by_hand);  // KDE's service does not run
  ShortcutChain chain(kde_order, ways.opener());
  std::vector<std::string> pressed;
  chain.set_handler(
      [&](const std::string& accelerator, ports::KeyState) { pressed.push_back(accelerator); });

  std::optional<Registration> answer;
  chain.register_shortcut("Alt+K", [&](Registration result) { answer = result; });
  EXPECT_FALSE(answer);
  EXPECT_EQ(chain.setup().mechanism, desktop_request);
  EXPECT_EQ(chain.setup().status, ports::ShortcutStatus::waiting);
  ASSERT_EQ(ways[desktop_request].answer_waiting(Registration::unavailable), 1U);
  EXPECT_EQ(answer, Registration::registered);
  EXPECT_EQ(ways.opened(),
            (std::vector<ShortcutMechanism>{desktop_request, desktop_service, by_hand}));
  EXPECT_EQ(chain.setup().mechanism, by_hand);
  EXPECT_EQ(ways[by_hand].registered(), std::set<std::string>{"Alt+K"});
  // The handler reaches the way that took over.
  EXPECT_TRUE(ways[by_hand].fire("Alt+K", ports::KeyState::pressed));
  EXPECT_EQ(pressed, std::vector<std::string>{"Alt+K"});
}

TEST(ShortcutChainTest, AWayThatHeldTheShortcutStaysWhenALaterChangeFails) {
  Ways ways;
  ways.offer(desktop_request);
  ways.offer(desktop_service);
  ShortcutChain chain(kde_order, ways.opener());
  ASSERT_EQ(register_now(chain, "Alt+K"), Registration::registered);
  ways[desktop_request].set_unavailable(true);
  EXPECT_EQ(register_now(chain, "Alt+J"), Registration::unavailable);
  EXPECT_EQ(chain.setup().mechanism, desktop_request);
  EXPECT_EQ(ways.opened(), std::vector<ShortcutMechanism>{desktop_request});
  EXPECT_TRUE(chain.unregister_shortcut("Alt+K"));
  EXPECT_EQ(chain.setup().status, ports::ShortcutStatus::not_held);
}

TEST(ShortcutChainTest, WhenEveryWayFailsTheLastOneStaysWithNothingHeld) {
  Ways ways;
  ways.offer(desktop_request, [](FakeHotkeys& f) { f.set_unavailable(true); });
  ways.offer(desktop_service, [](FakeHotkeys& f) { f.set_unavailable(true); });
  ShortcutChain chain(kde_order, ways.opener());
  EXPECT_EQ(register_now(chain, "Alt+K"), Registration::unavailable);
  EXPECT_EQ(chain.setup().mechanism, desktop_service);
  EXPECT_EQ(chain.setup().status, ports::ShortcutStatus::not_held);

  Ways none;
  ShortcutChain empty(kde_order, none.opener());
  EXPECT_EQ(register_now(empty, "Alt+K"), Registration::unavailable);
  EXPECT_EQ(empty.setup().mechanism, by_hand);
  EXPECT_EQ(empty.setup().status, ports::ShortcutStatus::not_held);
}

// A change asked for while the start's registration waits for the desktop
// goes to the way that answered it, in turn.
TEST(ShortcutChainTest, RegistrationsWaitForTheOneBefore) {
  Ways ways;
  ways.offer(desktop_request, [](FakeHotkeys& f) { f.answer_later(true); });
  ways.offer(desktop_service);
  ShortcutChain chain(kde_order, ways.opener());
  std::vector<std::pair<std::string, Registration>> answers;
  for (const char* accelerator : {"Alt+K", "Alt+J"}) {
    chain.register_shortcut(accelerator, [&answers, accelerator](Registration result) {
      answers.emplace_back(accelerator, result);
    });
  }
  EXPECT_EQ(ways[desktop_request].waiting(), 1U);
  ASSERT_EQ(ways[desktop_request].answer_waiting(Registration::unavailable), 1U);
  EXPECT_EQ(answers,
            (std::vector<std::pair<std::string, Registration>>{
                {"Alt+K", Registration::registered}, {"Alt+J", Registration::registered}}));
  EXPECT_EQ(ways[desktop_service].registered(), (std::set<std::string>{"Alt+J", "Alt+K"}));
  EXPECT_TRUE(ways[desktop_request].registered().empty());
}

// The desktop's own entry comes from the way in use: its keys (at start
// they win over the saved ones), the user's answer and the keys the user
// changes there. A way without an entry answers as a desktop that has none.
TEST(ShortcutChainTest, TheDesktopsOwnEntryIsTheWayInUse) {
  Ways ways;
  ways.offer(desktop_settings, [](FakeHotkeys& f) {
    f.set_desktop_shortcut("Control+Alt+J");
    f.set_setup({.mechanism = desktop_settings,
                 .instructions = std::nullopt,
                 .needs_agreement = true,
                 .agreed = false,
                 .status = ports::ShortcutStatus::not_held,
                 .desktop_name = {}});
  });
  ShortcutChain chain({desktop_request, desktop_settings}, ways.opener());
  std::vector<std::string> changes;
  chain.set_change_handler([&](const std::string& keys) { changes.push_back(keys); });
  EXPECT_EQ(chain.keys(), std::optional<std::string>("Control+Alt+J"));
  EXPECT_TRUE(testing::answers(chain, "Alt+K", true));
  EXPECT_TRUE(chain.setup().agreed);
  ways[desktop_settings].change_in_desktop("Alt+J");
  EXPECT_EQ(changes, std::vector<std::string>{"Alt+J"});

  Ways portal_only;
  portal_only.offer(desktop_request);
  ShortcutChain held_by_portal({desktop_request, desktop_settings}, portal_only.opener());
  EXPECT_EQ(held_by_portal.keys(), std::nullopt);
  EXPECT_FALSE(testing::answers(held_by_portal, "Alt+K", true));
  EXPECT_EQ(portal_only[desktop_request].count(
                {{"hotkey", "answer"}, {"accelerator", "Alt+K"}, {"agreed", true}}),
            0U);

  Ways none;
  ShortcutChain empty({desktop_request, desktop_settings}, none.opener());
  EXPECT_EQ(empty.keys(), std::nullopt);
  EXPECT_FALSE(testing::answers(empty, "Alt+K", false));
}

// A change handler installed before the chain moves on reaches the entry of
// the way that takes over.
TEST(ShortcutChainTest, TheChangeHandlerFollowsTheWayThatTakesOver) {
  Ways ways;
  ways.offer(desktop_request, [](FakeHotkeys& f) { f.set_unavailable(true); });
  ways.offer(desktop_settings);
  ShortcutChain chain({desktop_request, desktop_settings}, ways.opener());
  std::vector<std::string> changes;
  chain.set_change_handler([&](const std::string& keys) { changes.push_back(keys); });
  ASSERT_EQ(register_now(chain, "Alt+K"), Registration::registered);
  ways[desktop_settings].change_in_desktop("Alt+J");
  EXPECT_EQ(changes, std::vector<std::string>{"Alt+J"});
}

}  // namespace
}  // namespace tobrin::desktop
