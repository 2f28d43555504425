// The tray icon both ways: as a StatusNotifierItem called by a watcher on the
// session bus, and as an XEmbed icon clicked inside trayer.
#include "platform/linux/tray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/tray_sni.h"
#include "platform/linux/tray_status_icon.h"
#include "shell_test_support.h"

namespace tobrin::platform {
namespace {

// Drives the tray from outside, by D-Bus calls in one test and by real pointer clicks in the
// other, and checks what reaches the handlers. Whether a watcher owns its bus name decides which
// kind of tray create_tray is expected to return, so each test settles that first. Tray events and
// chosen menu items collect in the fixture's two vectors, and tests wait with spin_until because
// calls and clicks are answered through callbacks. The menu helpers read labels from the live GTK
// menu, with "-" for a separator.
std::vector<std::string> menu_labels(GtkMenu* menu) {
  std::vector<std::string> labels;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* child = children; child != nullptr; child = child->next) {
    if (GTK_IS_SEPARATOR_MENU_ITEM(child->data)) {
      labels.emplace_back("-");
    } else {
      labels.emplace_back(gtk_menu_item_get_label(GTK_MENU_ITEM(child->data)));
    }
  }
  g_list_free(children);
  return labels;
}

// Returns null when no label matches, and the last match if a label occurs twice. Freeing the list
// leaves the items alone; they belong to the menu.
GtkMenuItem* menu_item(GtkMenu* menu, const std::string& label) {
  GtkMenuItem* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* child = children; child != nullptr; child = child->next) {
    if (!GTK_IS_SEPARATOR_MENU_ITEM(child->data) &&
        label == gtk_menu_item_get_label(GTK_MENU_ITEM(child->data))) {
      found = GTK_MENU_ITEM(child->data);
    }
  }
  g_list_free(children);
  return found;
}

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override { test::ensure_gtk(); }

  // Both lambdas capture the fixture, so a tray built with them must be gone before the fixture
  // is. The tests keep the tray in a local variable, which ensures that.
  TrayHandlers handlers() {
    return {[this](const TrayEvent& event) { events.push_back(event); },
            [this](std::string_view item) { items.emplace_back(item); }};
  }

  std::vector<TrayEvent> events;
  std::vector<std::string> items;
};

// A StatusNotifierWatcher of the test's own, on its own bus connection.
class TestWatcher {
 public:
  TestWatcher() {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // The message bus flag makes the connection introduce itself to the bus and receive a unique
    // name; without it no well-known name could be owned.
    bus_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.kde.StatusNotifierWatcher'>"
        "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
        "</interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable{
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
          // "&s" only borrows the string from the parameters; emplace_back makes the copy that
          // outlives the call.
          const gchar* service = nullptr;
          g_variant_get(parameters, "(&s)", &service);
          static_cast<TestWatcher*>(data)->registered.emplace_back(service);
          // A null value sends an empty reply. Without a reply the registering side would wait
          // until its call timed out.
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr,
        nullptr,
        {}};
    // The object is registered before the name is requested, so whoever sees the name appear can
    // already call the method.
    g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", node->interfaces[0], &vtable,
                                      this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    // The name is acquired asynchronously: owned turns true only once the main loop has run the
    // callback, so a test must wait for it before creating the tray.
    owner_ = g_bus_own_name_on_connection(
        bus_, status_notifier_watcher_name, G_BUS_NAME_OWNER_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, gpointer data) {
          static_cast<TestWatcher*>(data)->owned = true;
        },
        nullptr, this, nullptr);
  }
  ~TestWatcher() {
    // The name is given up while the connection is still open. The XEmbed test needs it to have no
    // owner.
    g_bus_unown_name(owner_);
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }
  // The callbacks hold this object's address, so it must not be copied or moved.
  TestWatcher(const TestWatcher&) = delete;
  TestWatcher& operator=(const TestWatcher&) = delete;
  TestWatcher(TestWatcher&&) = delete;
  TestWatcher& operator=(TestWatcher&&) = delete;

  // Calls the item on the bus and waits for the answer.
  GVariant* call(const std::string& service, const char* interface, const char* method,
                 GVariant* parameters) {
    // The item lives in this same process, so the call is asynchronous and the main loop keeps
    // running while it is answered. An error, or no answer within 5000 ms, also sets done but
    // leaves value null. The caller owns a non-null reply and must unref it.
    struct Reply {
      bool done = false;
      GVariant* value = nullptr;
    } reply;
    g_dbus_connection_call(
        bus_, service.c_str(), "/StatusNotifierItem", interface, method, parameters, nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          auto* out = static_cast<Reply*>(data);
          out->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          out->done = true;
        },
        &reply);
    test::spin_until([&] { return reply.done; });
    return reply.value;
  }

  // Get wraps its result in a variant, "(v)". The inner value carries its own reference, so it
  // survives the release of the reply, and the caller must unref it. Null means that the call
  // failed.
  GVariant* property(const std::string& service, const char* name) {
    GVariant* reply = call(service, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
    if (reply == nullptr) {
      return nullptr;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
  }

  bool owned = false;
  std::vector<std::string> registered;

 private:
  GDBusConnection* bus_ = nullptr;
  guint owner_ = 0;
};

TEST_F(TrayTest, StatusNotifierItemReportsActivateAndOpensTheMenu) {
  TestWatcher watcher;
  ASSERT_TRUE(test::spin_until([&] { return watcher.owned; }));
  ASSERT_TRUE(status_notifier_watcher_present());
  auto tray = create_tray(handlers());
  ASSERT_TRUE(tray);
  ASSERT_EQ((*tray)->kind(), "status-notifier-item");
  const auto& service = dynamic_cast<StatusNotifierTray&>(**tray).bus_name();
  ASSERT_TRUE(test::spin_until([&] { return !watcher.registered.empty(); }));
  EXPECT_EQ(watcher.registered.front(), service);

  GVariant* tooltip = watcher.property(service, "ToolTip");
  ASSERT_NE(tooltip, nullptr);
  const gchar* title = nullptr;
  // A ToolTip holds an icon name, pixmaps, a title and a text, so index 2 is the title. The string
  // is borrowed from the tooltip and must be compared before the unref.
  g_variant_get_child(tooltip, 2, "&s", &title);
  EXPECT_STREQ(title, "Tobrin");
  g_variant_unref(tooltip);
  GVariant* pixmaps = watcher.property(service, "IconPixmap");
  ASSERT_NE(pixmaps, nullptr);
  ASSERT_EQ(g_variant_n_children(pixmaps), 2U);
  gint32 width = 0;
  gint32 height = 0;
  GVariant* bytes = nullptr;
  // Each pixmap is a width, a height and four bytes per pixel: 32 x 36 x 4 = 4608 bytes for the
  // first.
  g_variant_get_child(pixmaps, 0, "(ii@ay)", &width, &height, &bytes);
  EXPECT_EQ(width, 32);
  EXPECT_EQ(height, 36);
  EXPECT_EQ(g_variant_n_children(bytes), 32U * 36U * 4U);
  g_variant_unref(bytes);
  g_variant_unref(pixmaps);

  GVariant* done = watcher.call(service, "org.kde.StatusNotifierItem", "Activate",
                                g_variant_new("(ii)", 1700, 12));
  ASSERT_NE(done, nullptr);
  g_variant_unref(done);
  ASSERT_TRUE(test::spin_until([&] { return !events.empty(); }));
  EXPECT_EQ(events[0].kind, TrayEventKind::click);
  EXPECT_EQ(events[0].button, MouseButton::left);
  EXPECT_EQ(events[0].state, ButtonState::down);
  EXPECT_EQ(events[0].icon_rect.x, 1700);
  EXPECT_EQ(events[0].icon_rect.y, 12);
  // Activate passes a point, not a rectangle, so the reported icon rect starts at 1700, 12 and is
  // at most 2 wide.
  EXPECT_LE(events[0].icon_rect.width, 2);

  GtkMenu* menu = (*tray)->menu();
  done = watcher.call(service, "org.kde.StatusNotifierItem", "ContextMenu",
                      g_variant_new("(ii)", 1700, 30));
  ASSERT_NE(done, nullptr);
  g_variant_unref(done);
  // The reply to ContextMenu does not prove that the menu is already on screen, hence the wait.
  EXPECT_TRUE(test::spin_until([&] { return gtk_widget_get_visible(GTK_WIDGET(menu)) != FALSE; }));
  EXPECT_EQ(events.size(), 1U);  // the menu is never a click
  test::screenshot("tray-sni-menu");
  EXPECT_EQ(menu_labels(menu),
            (std::vector<std::string>{"Open Tobrin", "Settings\u2026", "-", "Quit Tobrin"}));
  gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu));
  for (const auto& [label, id] :
       {std::pair{"Open Tobrin", "open"}, std::pair{"Settings\u2026", "settings"},
        std::pair{"Quit Tobrin", "quit"}}) {
    // Activating the item directly needs no pointer, and its handler runs before the call returns,
    // so items can be checked at once.
    gtk_menu_item_activate(menu_item(menu, label));
    EXPECT_EQ(items.back(), id);
  }
}

TEST_F(TrayTest, StatusIconInAnXEmbedTrayReportsClicksWithItsGeometry) {
  // With a watcher on the bus the tray would be of the other kind, and trayer would have no icon
  // to embed.
  ASSERT_FALSE(status_notifier_watcher_present());
  test::ChildProcess trayer({"trayer", "--edge", "top", "--align", "right", "--widthtype",
                             "request", "--height", "32", "--transparent", "false", "--tint",
                             "0x303030", "--SetDockType", "true"});
  ASSERT_TRUE(trayer.started());
  auto tray = create_tray(handlers());
  ASSERT_TRUE(tray);
  ASSERT_EQ((*tray)->kind(), "status-icon");
  auto& icon = dynamic_cast<StatusIconTray&>(**tray);
  ASSERT_TRUE(test::spin_until([&] { return icon.embedded() && icon.geometry(); }));
  // The icon may still move while trayer lays itself out. The geometry is read after this pause
  // because the clicks aim at it and the checks below compare it exactly.
  test::spin_for(std::chrono::milliseconds(300));
  const Rect rect = *icon.geometry();
  EXPECT_GT(rect.width, 0);
  // The centre of the icon in whole pixels: x 1800 and width 32 give 1816.
  const auto x = std::to_string(static_cast<int>(rect.x + rect.width / 2));
  const auto y = std::to_string(static_cast<int>(rect.y + rect.height / 2));
  test::screenshot("tray-xembed");

  ASSERT_EQ(test::run_command({"xdotool", "mousemove", x, y, "click", "1"}), 0);
  // One click is a press and a release, so two events are due: down, then up.
  ASSERT_TRUE(test::spin_until([&] { return events.size() >= 2; }));
  EXPECT_EQ(events[0].kind, TrayEventKind::click);
  EXPECT_EQ(events[0].button, MouseButton::left);
  EXPECT_EQ(events[0].state, ButtonState::down);
  EXPECT_EQ(events[1].state, ButtonState::up);
  EXPECT_EQ(events[0].icon_rect.x, rect.x);
  EXPECT_EQ(events[0].icon_rect.y, rect.y);
  EXPECT_EQ(events[0].icon_rect.width, rect.width);
  EXPECT_EQ(events[0].icon_rect.height, rect.height);

  // Cleared so that events[0] below is the right button's press and not the earlier left one.
  events.clear();
  test::spin_for(std::chrono::milliseconds(400));  // not a double click
  // No mousemove this time: the pointer still rests on the icon from the first click.
  ASSERT_EQ(test::run_command({"xdotool", "click", "3"}), 0);
  ASSERT_TRUE(test::spin_until([&] { return !events.empty(); }));
  EXPECT_EQ(events[0].button, MouseButton::right);
  GtkMenu* menu = (*tray)->menu();
  // Here a right click both reports an event and opens the menu, unlike ContextMenu on the bus,
  // which reports none.
  EXPECT_TRUE(test::spin_until([&] { return gtk_widget_get_visible(GTK_WIDGET(menu)) != FALSE; }));
  test::screenshot("tray-xembed-menu");
  gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu));
}

}  // namespace
}  // namespace tobrin::platform
