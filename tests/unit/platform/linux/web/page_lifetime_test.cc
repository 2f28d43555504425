// The real card page in the real WebKit across the lives of its web view:
// a press that comes before the page is ready (the views are made after the
// main loop starts; the page loads again after its web process was
// replaced, or is replaced while an event waits for the page) still opens
// the card with the word; the settings page is made when first shown and
// dropped after it has been hidden a while.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/desktop/window_rules.h"
#include "platform/linux/shell/event_sink_gtk.h"
#include "platform/linux/shell/window_shell_gtk.h"
#include "shell_test_support.h"

namespace tobrin::platform {
EmbeddedFiles app_page_files();
}  // namespace tobrin::platform

namespace tobrin::platform {
namespace {

using test::run_in_page;
using test::spin_until;
using namespace std::chrono_literals;

constexpr const char* word = "ephemeral";

// Answers `state` as a signed-in program that has just captured the word;
// every other call fails, which the card shows as a missing meaning.
class CapturedWordSurface final : public commands::CommandSurface {
 public:
  void invoke(std::string_view /*label*/, std::string_view name,
              const nlohmann::ordered_json& /*args*/, commands::CommandReply reply) override {
    calls.emplace_back(name);
    if (name != "state") {
      reply(tl::unexpected(std::string("error")));
      return;
    }
    const nlohmann::ordered_json notebook = {{"id", "01HNOTEBOOKENGLISH00000000"},
                                             {"title", "English"},
                                             {"targetLang", "en"},
                                             {"isDefault", true}};
    reply(nlohmann::ordered_json{
        {"connected", true},
        {"user", {{"id", "01HUSER0000000000000000000"}, {"email", "ann@example.org"}}},
        {"notebooks", {notebook}},
        {"notebookId", notebook["id"]},
        {"capture",
         {{"text", word},
          {"context", "The ephemeral glow of the evening faded."},
          {"app", "Mousepad"},
          {"permission", "not_needed"},
          {"via", "accessibility"}}},
        {"shortcut", "CommandOrControl+Shift+L"},
        {"permission", "not_needed"},
        {"version", "0.1.1"}});
  }
  std::vector<std::string> calls;
};

class PageLifetime : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensure_gtk();
    GtkWindowShellOptions options;
    options.make_page_views = make_webkit_page_views;
    options.pages = app_page_files();
    options.window_rules = desktop::window_rules;
    options.dropped_page_time_left = [](std::chrono::milliseconds hidden_for) {
      return std::max(200ms - hidden_for, 0ms);
    };
    shell = std::make_unique<GtkWindowShell>(std::move(options));
    shell->set_command_surface(&surface);
    (void)shell->create_panel_window();
    events = std::make_unique<GtkEventSink>(*shell);
  }
  void TearDown() override {
    events.reset();
    shell.reset();
  }

  // What the core does once the capture is made: show the card, tell it.
  void press() {
    ASSERT_TRUE(shell->show(ports::WindowId::popup));
    events->emit("popup:open");
  }

  // Read only from the loaded page: a script run while it loads lands in
  // the empty document before it.
  std::string card_title() {
    if (!shell->page_loaded(ports::WindowId::popup)) {
      return {};
    }
    return run_in_page(web_view_of(*shell, ports::WindowId::popup),
                       "return document.querySelector('h1.title')?.textContent ?? '';")
        .value_or("");
  }

  CapturedWordSurface surface;
  std::unique_ptr<GtkWindowShell> shell;
  std::unique_ptr<GtkEventSink> events;
};

TEST_F(PageLifetime, APressBeforeTheCardPageIsReadyOpensTheCardOnceItIs) {
  struct Case {
    const char* name;
    // Brings the card page to a state where it has not finished loading.
    std::function<void(GtkWindowShell&)> before_press;
    // What happens while the press waits for the page.
    std::function<void(GtkWindowShell&)> after_press = [](GtkWindowShell&) {};
    bool card_shown = true;
  };
  const std::vector<Case> cases = {
      {"the views are not made yet (the main loop has not run)", [](GtkWindowShell&) {}},
      {"the web process was just replaced",
       [](GtkWindowShell& target) {
         ASSERT_TRUE(spin_until([&] { return target.page_loaded(ports::WindowId::popup); }, 20s));
         ASSERT_TRUE(target.replace_web_process());
       }},
      {"an event is kept for the page, the windows are hidden and the process replaced",
       [](GtkWindowShell& target) {
         ASSERT_TRUE(spin_until([&] { return target.page_loaded(ports::WindowId::popup); }, 20s));
         ASSERT_TRUE(target.replace_web_process());
       },
       [](GtkWindowShell& target) {
         // A few turns of the loop hand the event to the shell, which keeps
         // it: the page in the new process is far from loaded.
         for (int turn = 0; turn < 3; ++turn) {
           g_main_context_iteration(nullptr, FALSE);
         }
         ASSERT_FALSE(target.page_loaded(ports::WindowId::popup));
         // The program replaces the process only with every window hidden.
         ASSERT_TRUE(target.hide(ports::WindowId::popup));
         ASSERT_TRUE(target.replace_web_process());
       },
       false},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    TearDown();
    SetUp();
    item.before_press(*shell);
    ASSERT_FALSE(shell->page_loaded(ports::WindowId::popup));
    press();
    item.after_press(*shell);
    EXPECT_TRUE(spin_until([&] { return card_title() == word; }, 20s))
        << "the card shows: "
        << run_in_page(web_view_of(*shell, ports::WindowId::popup),
                       "return document.getElementById('root').textContent + ' | ' + "
                       "location.href + ' ' + document.readyState + ' ' + "
                       "typeof window.__TOBRIN__;")
               .value_or("(no answer)")
        << "; page loaded: " << shell->page_loaded(ports::WindowId::popup) << "; calls: " << [&] {
             std::string all;
             for (const auto& call : surface.calls) all += call + " ";
             return all;
           }();
    EXPECT_EQ(*shell->is_visible(ports::WindowId::popup), item.card_shown);
  }
}

// The settings of a first start are shown before the main loop has run: the
// view that comes later must take the keys (the shortcut field reads them).
TEST_F(PageLifetime, AWindowShownBeforeItsViewCameGivesTheViewTheKeyboard) {
  ASSERT_TRUE(shell->show(ports::WindowId::settings));
  ASSERT_TRUE(spin_until([&] { return shell->page_loaded(ports::WindowId::settings); }, 20s));
  GtkWindow* window = shell->gtk_window(ports::WindowId::settings);
  EXPECT_EQ(gtk_window_get_focus(window),
            GTK_WIDGET(web_view_of(*shell, ports::WindowId::settings)));
}

TEST_F(PageLifetime, TheSettingsPageIsMadeWhenShownAndDroppedAfterItWasHidden) {
  shell->create_pending_windows();
  ASSERT_TRUE(spin_until([&] { return shell->page_loaded(ports::WindowId::panel); }, 20s));
  EXPECT_TRUE(shell->has_window(ports::WindowId::settings));
  EXPECT_FALSE(*shell->is_visible(ports::WindowId::settings));
  EXPECT_FALSE(shell->page_loaded(ports::WindowId::settings)) << "made before it was asked for";

  ASSERT_TRUE(shell->show(ports::WindowId::settings));
  EXPECT_TRUE(spin_until([&] { return shell->page_loaded(ports::WindowId::settings); }, 20s));
  ASSERT_TRUE(shell->hide(ports::WindowId::settings));
  EXPECT_TRUE(spin_until([&] { return !shell->page_loaded(ports::WindowId::settings); }, 5s))
      << "still held after it was hidden";
  EXPECT_TRUE(shell->page_loaded(ports::WindowId::popup)) << "the other pages go on";

  // Shown again: a fresh page.
  ASSERT_TRUE(shell->show(ports::WindowId::settings));
  EXPECT_TRUE(spin_until([&] { return shell->page_loaded(ports::WindowId::settings); }, 20s));
  EXPECT_TRUE(*shell->is_visible(ports::WindowId::settings));
}

}  // namespace
}  // namespace tobrin::platform
