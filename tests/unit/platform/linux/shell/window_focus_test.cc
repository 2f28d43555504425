// Focus under a real window manager (openbox): the card presented by a key
// press takes the focus, losing it is reported, and the focus goes back to
// the window that had it before. Screenshots of the three windows are kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/linux/x11/focus_x11.h"
#include "shell_test_support.h"
#include "support/registration.h"

namespace tobrin::platform {
namespace {

// Shows another application's window and makes it active. A window manager
// that has just started may not act on the first request yet, so it is
// asked again until the window is active.
bool open_active_window(GtkWindow* window) {
  gtk_widget_show_all(GTK_WIDGET(window));
  gtk_widget_realize(GTK_WIDGET(window));
  for (int attempt = 0; attempt < 10; ++attempt) {
    gtk_window_present_with_time(window, x_server_time(gtk_widget_get_window(GTK_WIDGET(window))));
    if (test::spin_until([&] { return test::active_window() == test::x_id(window); },
                         std::chrono::seconds(1))) {
      return true;
    }
  }
  return false;
}

class WindowFocusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensure_gtk();
    ASSERT_TRUE(test::ensure_window_manager());
    program = std::make_unique<app::Program>(test_page_files(), true, make_webkit_page_views);
    program->shell().set_window_event_handler(
        [this](WindowId window, WindowEvent event) { events.emplace_back(window, event); });
    // Another application's window, active before ours.
    other = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(other, "Another application");
    gtk_window_set_default_size(other, 500, 300);
    gtk_window_move(other, 50, 400);
    ASSERT_TRUE(open_active_window(other));
  }
  void TearDown() override {
    program.reset();
    if (other != nullptr) {
      gtk_widget_destroy(GTK_WIDGET(other));
    }
  }

  bool active(WindowId label) {
    return test::active_window() == test::x_id(program->shell().gtk_window(label));
  }
  // The window manager's state of the window, once it has applied it.
  bool has_state(WindowId label, GdkWindowState flag) {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(program->shell().gtk_window(label)));
    return test::spin_until([&] { return (gdk_window_get_state(window) & flag) != 0; });
  }
  bool reported(WindowId label, WindowEvent event) {
    return std::any_of(events.begin(), events.end(),
                       [&](const auto& got) { return got.first == label && got.second == event; });
  }

  std::unique_ptr<app::Program> program;
  GtkWindow* other = nullptr;
  std::vector<std::pair<WindowId, WindowEvent>> events;
};

TEST_F(WindowFocusTest, CardOpenedByTheShortcutTakesTheFocusAndGivesItBack) {
  auto& shell = program->shell();
  ASSERT_TRUE(test::wait_for_probe(web_view_of(shell, ports::WindowId::popup)));
  // What on_shortcut_event and the card presentation do, minus the capture.
  program->hotkeys().set_handler([&](const std::string&, ports::KeyState state) {
    if (state == ports::KeyState::pressed) {
      shell.run_on_main([&] {
        (void)shell.set_position(ports::WindowId::popup, {700, 200});
        (void)shell.show(ports::WindowId::popup);
        (void)shell.focus(ports::WindowId::popup);
      });
    }
  });
  ASSERT_TRUE(testing::registers(program->hotkeys(), "CommandOrControl+Shift+L"));
  ASSERT_EQ(test::run_command({"xdotool", "key", "ctrl+shift+l"}), 0);
  ASSERT_TRUE(test::spin_until([&] { return active(ports::WindowId::popup); }));
  EXPECT_TRUE(shell.is_visible(ports::WindowId::popup).value());
  EXPECT_TRUE(test::spin_until(
      [&] { return reported(ports::WindowId::popup, WindowEvent::focus_gained); }));
  EXPECT_TRUE(has_state(ports::WindowId::popup, GDK_WINDOW_STATE_ABOVE));
  test::screenshot("card");

  // Hidden, the card hands the focus back to the window active before it.
  ASSERT_TRUE(shell.hide(ports::WindowId::popup));
  shell.hide_application();
  EXPECT_TRUE(test::spin_until([&] { return test::active_window() == test::x_id(other); }));
}

// The card's close timer runs out after the user clicked into a third
// application: the focus stays there.
TEST_F(WindowFocusTest, FocusIsGivenBackOnlyWhileOursIsActive) {
  auto& shell = program->shell();
  ASSERT_TRUE(test::wait_for_probe(web_view_of(shell, ports::WindowId::popup)));
  ASSERT_TRUE(shell.set_position(ports::WindowId::popup, {700, 200}));
  ASSERT_TRUE(shell.show(ports::WindowId::popup));
  ASSERT_TRUE(shell.focus(ports::WindowId::popup));
  ASSERT_TRUE(test::spin_until([&] { return active(ports::WindowId::popup); }));

  auto open_window = [](const char* title, int x) {
    GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window, title);
    gtk_window_set_default_size(window, 300, 200);
    gtk_window_move(window, x, 500);
    EXPECT_TRUE(open_active_window(window));
    return window;
  };
  GtkWindow* marker = open_window("A marker window", 1300);
  GtkWindow* third = open_window("A third application", 900);
  auto* note_focus = +[](GtkWidget*, GdkEvent*, gpointer flag) -> gboolean {
    *static_cast<bool*>(flag) = true;
    return FALSE;
  };
  bool given_back = false;
  bool marker_focused = false;
  g_signal_connect(other, "focus-in-event", G_CALLBACK(note_focus), &given_back);
  g_signal_connect(marker, "focus-in-event", G_CALLBACK(note_focus), &marker_focused);

  ASSERT_TRUE(shell.hide(ports::WindowId::popup));
  shell.hide_application();
  // The window manager handles activations in order and the focus events
  // reach us in order: once the marker has the focus, a focus given back
  // to the earlier application would have shown.
  GdkWindow* marker_window = gtk_widget_get_window(GTK_WIDGET(marker));
  activate_x_window(gdk_display_get_default(), test::x_id(marker), x_server_time(marker_window));
  ASSERT_TRUE(test::spin_until([&] { return marker_focused; }));
  EXPECT_FALSE(given_back);
  g_signal_handlers_disconnect_by_data(other, &given_back);
  gtk_widget_destroy(GTK_WIDGET(third));
  gtk_widget_destroy(GTK_WIDGET(marker));
}

TEST_F(WindowFocusTest, LosingTheFocusIsReported) {
  auto& shell = program->shell();
  ASSERT_TRUE(shell.create_panel_window());
  ASSERT_TRUE(test::wait_for_probe(web_view_of(shell, ports::WindowId::panel)));
  ASSERT_TRUE(shell.set_position(ports::WindowId::panel, {1500, 40}));
  ASSERT_TRUE(shell.show(ports::WindowId::panel));
  ASSERT_TRUE(shell.focus(ports::WindowId::panel));
  ASSERT_TRUE(test::spin_until([&] { return active(ports::WindowId::panel); }));
  EXPECT_TRUE(has_state(ports::WindowId::panel, GDK_WINDOW_STATE_ABOVE));
  // On every workspace.
  EXPECT_EQ(test::cardinal_property(test::x_id(shell.gtk_window(ports::WindowId::panel)),
                                    "_NET_WM_DESKTOP"),
            0xFFFFFFFFUL);
  test::screenshot("panel");

  // A click into another application.
  const auto x = std::to_string(200);
  const auto y = std::to_string(550);
  ASSERT_EQ(test::run_command({"xdotool", "mousemove", x, y, "click", "1"}), 0);
  EXPECT_TRUE(
      test::spin_until([&] { return reported(ports::WindowId::panel, WindowEvent::focus_lost); }));
}

TEST_F(WindowFocusTest, SettingsWindowIsCentredFramedAndInTheTaskbarInRegularMode) {
  auto& shell = program->shell();
  ASSERT_TRUE(test::wait_for_probe(web_view_of(shell, ports::WindowId::settings)));
  shell.set_regular_mode(true);
  ASSERT_TRUE(shell.show(ports::WindowId::settings));
  ASSERT_TRUE(shell.focus(ports::WindowId::settings));
  ASSERT_TRUE(test::spin_until([&] { return active(ports::WindowId::settings); }));
  const auto size = shell.size(ports::WindowId::settings);
  EXPECT_EQ(size->width, 1160);
  EXPECT_EQ(size->height, 600);
  // Centred on the 1920 x 1080 screen, give or take the frame.
  GdkRectangle frame{};
  gdk_window_get_frame_extents(
      gtk_widget_get_window(GTK_WIDGET(shell.gtk_window(ports::WindowId::settings))), &frame);
  EXPECT_NEAR(frame.x + frame.width / 2.0, 960, 20);
  EXPECT_NEAR(frame.y + frame.height / 2.0, 540, 40);
  test::screenshot("settings");

  // Smaller than the minimum is refused by the window manager.
  ASSERT_TRUE(shell.set_size(ports::WindowId::settings, {300, 300}));
  test::spin_for(std::chrono::milliseconds(300));
  EXPECT_GE(shell.size(ports::WindowId::settings)->width, 440);
  EXPECT_GE(shell.size(ports::WindowId::settings)->height, 520);

  // The close button hides nothing by itself: the window rules decide.
  gtk_window_close(shell.gtk_window(ports::WindowId::settings));
  EXPECT_TRUE(test::spin_until(
      [&] { return reported(ports::WindowId::settings, WindowEvent::close_requested); }));
  EXPECT_TRUE(shell.is_visible(ports::WindowId::settings).value());
}

}  // namespace
}  // namespace tobrin::platform
