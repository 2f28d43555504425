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
    return [this](ShortcutMechanism mechanism) -> std::unique_ptr<ports::Hotkeys> {
      opened_.push_back(mechanism);
      const auto found = prepare_.find(mechanism);
      if (found == prepare_.end()) {
        return nullptr;
      }
      auto way = std::make_unique<FakeHotkeys>();
      way->set_setup({.mechanism = std::string(mechanism_name(mechanism)),
                      .instructions = std::nullopt,
                      .needs_agreement = false,
                      .agreed = false,
                      .status = ports::ShortcutStatus::held});
      found->second(*way);
      fakes_[mechanism] = way.get();
      return way;
    };
  }

  FakeHotkeys& operator[](ShortcutMechanism mechanism) { return *fakes_.at(mechanism); }
  const std::vector<ShortcutMechanism>& opened() const { return opened_; }

 private:
  std::map<ShortcutMechanism, std::function<void(FakeHotkeys&)>> prepare_;
  std::map<ShortcutMechanism, FakeHotkeys*> fakes_;
  std::vector<ShortcutMechanism> opened_;
};

const std::vector<ShortcutMechanism> kde_order = {portal, kglobalaccel, manual};

std::optional<Registration> register_now(ports::Hotkeys& hotkeys, const std::string& accelerator) {
  std::optional<Registration> answer;
  hotkeys.register_shortcut(accelerator, [&](Registration result) { answer = result; });
  return answer;
}

TEST(ShortcutChainTest, AWayThatNeverHeldTheShortcutGivesWayWhenItCannotBindIt) {
  const struct {
    const char* name;
    std::function<void(FakeHotkeys&)> portal;
    std::optional<Registration> answer;
    const char* mechanism;
  } cases[] = {
      {"the portal binds", [](FakeHotkeys&) {}, Registration::registered, "portal"},
      // Keys another application holds: another way would not help.
      {"the keys are taken", [](FakeHotkeys& f) { f.mark_taken("Alt+K"); }, Registration::taken,
       "portal"},
      {"the portal does not bind", [](FakeHotkeys& f) { f.set_unavailable(true); },
       Registration::registered, "kde"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ways ways;
    ways.offer(portal, c.portal);
    ways.offer(kglobalaccel);
    ways.offer(manual);
    ShortcutChain chain(kde_order, ways.opener());
    EXPECT_EQ(ways.opened(), std::vector<ShortcutMechanism>{portal});
    EXPECT_EQ(register_now(chain, "Alt+K"), c.answer);
    EXPECT_EQ(chain.setup().mechanism, c.mechanism);
  }
}

TEST(ShortcutChainTest, TheNextWayGetsTheRequestWhenTheDesktopAnswersLater) {
  Ways ways;
  ways.offer(portal, [](FakeHotkeys& f) { f.answer_later(true); });
  ways.offer(manual);  // KDE's service does not run
  ShortcutChain chain(kde_order, ways.opener());
  std::vector<std::string> pressed;
  chain.set_handler(
      [&](const std::string& accelerator, ports::KeyState) { pressed.push_back(accelerator); });

  std::optional<Registration> answer;
  chain.register_shortcut("Alt+K", [&](Registration result) { answer = result; });
  EXPECT_FALSE(answer);
  EXPECT_EQ(chain.setup().mechanism, "portal");
  EXPECT_EQ(chain.setup().status, ports::ShortcutStatus::waiting);
  ASSERT_EQ(ways[portal].answer_waiting(Registration::unavailable), 1U);
  EXPECT_EQ(answer, Registration::registered);
  EXPECT_EQ(ways.opened(), (std::vector<ShortcutMechanism>{portal, kglobalaccel, manual}));
  EXPECT_EQ(chain.setup().mechanism, "manual");
  EXPECT_EQ(ways[manual].registered(), std::set<std::string>{"Alt+K"});
  // The handler reaches the way that took over.
  EXPECT_TRUE(ways[manual].fire("Alt+K", ports::KeyState::pressed));
  EXPECT_EQ(pressed, std::vector<std::string>{"Alt+K"});
}

TEST(ShortcutChainTest, AWayThatHeldTheShortcutStaysWhenALaterChangeFails) {
  Ways ways;
  ways.offer(portal);
  ways.offer(kglobalaccel);
  ShortcutChain chain(kde_order, ways.opener());
  ASSERT_EQ(register_now(chain, "Alt+K"), Registration::registered);
  ways[portal].set_unavailable(true);
  EXPECT_EQ(register_now(chain, "Alt+J"), Registration::unavailable);
  EXPECT_EQ(chain.setup().mechanism, "portal");
  EXPECT_EQ(ways.opened(), std::vector<ShortcutMechanism>{portal});
  EXPECT_TRUE(chain.unregister_shortcut("Alt+K"));
  EXPECT_EQ(chain.setup().status, ports::ShortcutStatus::not_held);
}

TEST(ShortcutChainTest, WhenEveryWayFailsTheLastOneStaysWithNothingHeld) {
  Ways ways;
  ways.offer(portal, [](FakeHotkeys& f) { f.set_unavailable(true); });
  ways.offer(kglobalaccel, [](FakeHotkeys& f) { f.set_unavailable(true); });
  ShortcutChain chain(kde_order, ways.opener());
  EXPECT_EQ(register_now(chain, "Alt+K"), Registration::unavailable);
  EXPECT_EQ(chain.setup().mechanism, "kde");
  EXPECT_EQ(chain.setup().status, ports::ShortcutStatus::not_held);

  Ways none;
  ShortcutChain empty(kde_order, none.opener());
  EXPECT_EQ(register_now(empty, "Alt+K"), Registration::unavailable);
  EXPECT_EQ(empty.setup().mechanism, "manual");
  EXPECT_EQ(empty.setup().status, ports::ShortcutStatus::not_held);
}

// A change asked for while the start's registration waits for the desktop
// goes to the way that answered it, in turn.
TEST(ShortcutChainTest, RegistrationsWaitForTheOneBefore) {
  Ways ways;
  ways.offer(portal, [](FakeHotkeys& f) { f.answer_later(true); });
  ways.offer(kglobalaccel);
  ShortcutChain chain(kde_order, ways.opener());
  std::vector<std::pair<std::string, Registration>> answers;
  for (const char* accelerator : {"Alt+K", "Alt+J"}) {
    chain.register_shortcut(accelerator, [&answers, accelerator](Registration result) {
      answers.emplace_back(accelerator, result);
    });
  }
  EXPECT_EQ(ways[portal].waiting(), 1U);
  ASSERT_EQ(ways[portal].answer_waiting(Registration::unavailable), 1U);
  EXPECT_EQ(answers,
            (std::vector<std::pair<std::string, Registration>>{
                {"Alt+K", Registration::registered}, {"Alt+J", Registration::registered}}));
  EXPECT_EQ(ways[kglobalaccel].registered(), (std::set<std::string>{"Alt+J", "Alt+K"}));
  EXPECT_TRUE(ways[portal].registered().empty());
}

// The keys the desktop's own settings hold come from the way in use: at
// start they win over the saved ones.
TEST(ShortcutChainTest, TheDesktopsOwnKeysComeFromTheWayInUse) {
  Ways ways;
  ways.offer(gnome_custom, [](FakeHotkeys& f) { f.set_desktop_shortcut("Control+Alt+J"); });
  ShortcutChain chain({portal, gnome_custom}, ways.opener());
  EXPECT_EQ(chain.desktop_shortcut(), std::optional<std::string>("Control+Alt+J"));

  Ways none;
  ShortcutChain empty({portal, gnome_custom}, none.opener());
  EXPECT_EQ(empty.desktop_shortcut(), std::nullopt);
}

TEST(ShortcutChainTest, TheOrderFollowsTheSession) {
  using enum DisplayServer;
  using Family = DesktopFamily;
  EXPECT_EQ(shortcut_order({x11, Family::kde}), std::vector<ShortcutMechanism>{x11_grab});
  EXPECT_EQ(shortcut_order({wayland, Family::kde}),
            (std::vector<ShortcutMechanism>{portal, kglobalaccel, manual}));
  EXPECT_EQ(shortcut_order({wayland, Family::other}),
            (std::vector<ShortcutMechanism>{portal, kglobalaccel, manual}));
  EXPECT_EQ(shortcut_order({wayland, Family::gnome}),
            (std::vector<ShortcutMechanism>{portal, gnome_custom}));
  EXPECT_EQ(shortcut_order({wayland, Family::sway}),
            (std::vector<ShortcutMechanism>{portal, compositor}));
}

}  // namespace
}  // namespace tobrin::desktop
