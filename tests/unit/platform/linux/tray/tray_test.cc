// The tray icon both ways: as a StatusNotifierItem called by a watcher on the
// session bus (its menu read and clicked over the D-Bus menu protocol, as
// hosts do), and as an XEmbed icon clicked inside trayer; and the move from
// the one to the other when a watcher starts later.
#include "platform/linux/tray/tray.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/tray/tray_sni.h"
#include "platform/linux/tray/tray_status_icon.h"
#include "shell_test_support.h"
#include "tobrin/build_config.h"

namespace tobrin::platform {
namespace {

// Lists the menu from top to bottom with "-" for a separator, so that one comparison checks
// labels, order and grouping. GTK hands over the list but not the widgets in it, so just the list
// is freed.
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

// Finds the item by its exact label, or nullptr when none has it. The loop does not stop at a
// match, so of two equal labels the later one is returned.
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
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test touches GTK without a
  // display.
  void SetUp() override { test::ensure_gtk(); }

  // The handlers hold a pointer to the fixture. Each test keeps its tray in a local variable, so
  // the tray is gone before the vectors they write to.
  TrayHandlers handlers() {
    return {[this](const ports::TrayEvent& event) { events.push_back(event); },
            [this](std::string_view item) { items.emplace_back(item); }};
  }

  std::vector<ports::TrayEvent> events;
  std::vector<std::string> items;
};

// A StatusNotifierWatcher of the test's own, on its own bus connection.
class TestWatcher {
 public:
  TestWatcher() {
    // g_bus_get would hand out the connection shared by the whole process. A private one gives the
    // watcher its own bus name, and closing it in the destructor leaves the other users of the bus
    // alone.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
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
          const gchar* service = nullptr;
          // "&s" borrows the text from the parameters, and emplace_back makes the copy that
          // outlives the call.
          g_variant_get(parameters, "(&s)", &service);
          static_cast<TestWatcher*>(data)->registered.emplace_back(service);
          // The method has no result, but the caller still waits for a reply; nullptr sends an
          // empty one.
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr,
        nullptr,
        {}};
    // The object is registered before the name is requested, so an item that registers as soon as
    // the name appears finds the method there.
    g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", node->interfaces[0], &vtable,
                                      this, nullptr, nullptr);
    // The registration holds its own reference to the interface description, so the node can go.
    g_dbus_node_info_unref(node);
    // The name is granted later, through the main loop. Tests therefore spin until owned is set,
    // or until an item has registered, before they rely on the watcher.
    owner_ = g_bus_own_name_on_connection(
        bus_, status_notifier_watcher_name, G_BUS_NAME_OWNER_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, gpointer data) {
          static_cast<TestWatcher*>(data)->owned = true;
        },
        nullptr, this, nullptr);
  }
  ~TestWatcher() {
    // Giving up the name and closing the connection is what a tray host that quits looks like on
    // the bus; the takeover test ends its inner scope for this.
    g_bus_unown_name(owner_);
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }
  TestWatcher(const TestWatcher&) = delete;
  TestWatcher& operator=(const TestWatcher&) = delete;
  TestWatcher(TestWatcher&&) = delete;
  TestWatcher& operator=(TestWatcher&&) = delete;

  // Calls the item on the bus and waits for the answer.
  GVariant* call(const std::string& service, const char* interface, const char* method,
                 GVariant* parameters, const char* path = "/StatusNotifierItem") {
    // The callback writes into this stack frame, so it has to run before call returns. The 5000 ms
    // D-Bus timeout ends the call well within the 10 seconds spin_until waits by default.
    struct Reply {
      bool done = false;
      GVariant* value = nullptr;
    } reply;
    // The tray being called lives in this same process, so the call is asynchronous and the main
    // loop keeps turning while the answer is awaited.
    g_dbus_connection_call(
        bus_, service.c_str(), path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          auto* out = static_cast<Reply*>(data);
          // An error is dropped and leaves nullptr. Otherwise the caller owns the value and must
          // unref it.
          out->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          out->done = true;
        },
        &reply);
    test::spin_until([&] { return reply.done; });
    return reply.value;
  }

  // Get wraps the property in a variant, "(v)", which is taken off here. The caller gets the bare
  // value with a reference of its own, or nullptr when the call failed.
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

  // Counts the item's NewIcon signals from now on.
  void count_new_icons(const std::string& service) {
    // The match on the sender keeps signals of other items out of the count. Subscribe before
    // causing the change, since earlier signals are not counted.
    g_dbus_connection_signal_subscribe(
        bus_, service.c_str(), "org.kde.StatusNotifierItem", "NewIcon", "/StatusNotifierItem",
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
            gpointer data) { ++static_cast<TestWatcher*>(data)->new_icons; },
        this, nullptr);
  }

  // Set from the main loop once the bus has granted the watcher's name.
  bool owned = false;
  // The service argument of each registration, in order of arrival.
  std::vector<std::string> registered;
  int new_icons = 0;

 private:
  GDBusConnection* bus_ = nullptr;
  guint owner_ = 0;
};

TEST_F(TrayTest, StatusNotifierItemReportsActivateAndOpensTheMenu) {
  TestWatcher watcher;
  // create_tray has to find the watcher already on the bus, or the test would not get a
  // StatusNotifierItem.
  ASSERT_TRUE(test::spin_until([&] { return watcher.owned; }));
  ASSERT_TRUE(status_notifier_watcher_present());
  auto tray = create_tray(handlers());
  ASSERT_TRUE(tray);
  ASSERT_EQ((*tray)->kind(), "status-notifier-item");
  // The kind is asserted first because a dynamic_cast to the wrong reference type throws.
  const auto& service = dynamic_cast<StatusNotifierTray&>(**tray).bus_name();
  ASSERT_TRUE(test::spin_until([&] { return !watcher.registered.empty(); }));
  EXPECT_EQ(watcher.registered.front(), service);

  GVariant* tooltip = watcher.property(service, "ToolTip");
  ASSERT_NE(tooltip, nullptr);
  const gchar* title = nullptr;
  // A tooltip is (sa(iiay)ss): icon name, pixmaps, title, text. Index 2 is therefore the title.
  g_variant_get_child(tooltip, 2, "&s", &title);
  EXPECT_STREQ(title, "Tobrin");
  g_variant_unref(tooltip);
  GVariant* pixmaps = watcher.property(service, "IconPixmap");
  ASSERT_NE(pixmaps, nullptr);
  ASSERT_EQ(g_variant_n_children(pixmaps), 2U);
  gint32 width = 0;
  gint32 height = 0;
  GVariant* bytes = nullptr;
  // Each pixmap is width, height and pixel data at four bytes a pixel, so 32 x 36 needs 4608
  // bytes.
  g_variant_get_child(pixmaps, 0, "(ii@ay)", &width, &height, &bytes);
  EXPECT_EQ(width, 32);
  EXPECT_EQ(height, 36);
  EXPECT_EQ(g_variant_n_children(bytes), 32U * 36U * 4U);
  g_variant_unref(bytes);
  g_variant_unref(pixmaps);

  // Activate carries a point and no size. The test therefore expects the rectangle to start at
  // exactly (1700, 12) and to be at most 2 wide.
  GVariant* done = watcher.call(service, "org.kde.StatusNotifierItem", "Activate",
                                g_variant_new("(ii)", 1700, 12));
  ASSERT_NE(done, nullptr);
  g_variant_unref(done);
  ASSERT_TRUE(test::spin_until([&] { return !events.empty(); }));
  EXPECT_EQ(events[0].kind, ports::TrayEventKind::click);
  EXPECT_EQ(events[0].button, ports::MouseButton::left);
  EXPECT_EQ(events[0].state, ports::ButtonState::down);
  EXPECT_EQ(events[0].icon_rect.x, 1700);
  EXPECT_EQ(events[0].icon_rect.y, 12);
  EXPECT_LE(events[0].icon_rect.width, 2);

  GtkMenu* menu = (*tray)->menu();
  done = watcher.call(service, "org.kde.StatusNotifierItem", "ContextMenu",
                      g_variant_new("(ii)", 1700, 30));
  ASSERT_NE(done, nullptr);
  g_variant_unref(done);
  // The menu's reply may come before the menu is on screen, so its visibility is waited for
  // separately.
  EXPECT_TRUE(test::spin_until([&] { return gtk_widget_get_visible(GTK_WIDGET(menu)) != FALSE; }));
  EXPECT_EQ(events.size(), 1U);  // the menu is never a click
  test::screenshot("tray-sni-menu");
  EXPECT_EQ(menu_labels(menu),
            (std::vector<std::string>{"Open Tobrin", "Settings\u2026", "-", "Quit Tobrin"}));
  // Closes the open menu before its items are activated directly.
  gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu));
  for (const auto& [label, id] :
       {std::pair{"Open Tobrin", "open"}, std::pair{"Settings\u2026", "settings"},
        std::pair{"Quit Tobrin", "quit"}}) {
    // Activation emits its signal before it returns, so the id can be checked at once without
    // spinning.
    gtk_menu_item_activate(menu_item(menu, label));
    EXPECT_EQ(items.back(), id);
  }
}

// One entry of a com.canonical.dbusmenu layout: its id, type and label.
struct MenuEntry {
  // The id is what a host sends back in a click. Type and label stay empty when the layout does
  // not give them.
  gint32 id = 0;
  std::string type;
  std::string label;
};

// Flattens the first level of a GetLayout reply and leaves deeper levels out. The value from each
// get_child_value, and from get_variant, is a new reference, so each has an unref of its own.
std::vector<MenuEntry> menu_entries(GVariant* reply) {
  // (u(ia{sv}av)): revision, then the root with its children.
  GVariant* root = g_variant_get_child_value(reply, 1);
  GVariant* children = g_variant_get_child_value(root, 2);
  std::vector<MenuEntry> entries;
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    // The children are an array of variants, so each must be unboxed before its (ia{sv}av) can be
    // read.
    GVariant* child = g_variant_get_variant(boxed);
    MenuEntry entry;
    GVariant* properties = nullptr;
    g_variant_get_child(child, 0, "i", &entry.id);
    g_variant_get_child(child, 1, "@a{sv}", &properties);
    const gchar* text = nullptr;
    // The text is borrowed from properties and has to be copied into the entry before properties
    // is released.
    if (g_variant_lookup(properties, "type", "&s", &text)) {
      entry.type = text;
    }
    if (g_variant_lookup(properties, "label", "&s", &text)) {
      entry.label = text;
    }
    g_variant_unref(properties);
    g_variant_unref(child);
    g_variant_unref(boxed);
    entries.push_back(entry);
  }
  g_variant_unref(children);
  g_variant_unref(root);
  return entries;
}

TEST_F(TrayTest, StatusNotifierItemExportsItsMenuAsHostsReadIt) {
  TestWatcher watcher;
  ASSERT_TRUE(test::spin_until([&] { return watcher.owned; }));
  auto tray = create_tray(handlers());
  ASSERT_TRUE(tray);
  ASSERT_EQ((*tray)->kind(), "status-notifier-item");
  const auto service = dynamic_cast<StatusNotifierTray&>(**tray).bus_name();

  GVariant* path = watcher.property(service, "Menu");
  ASSERT_NE(path, nullptr);
  const std::string menu_path = g_variant_get_string(path, nullptr);
  g_variant_unref(path);
  EXPECT_EQ(menu_path, status_notifier_menu_path);

  // The menu server comes onto the bus on its own: ask until it answers.
  GVariant* layout = nullptr;
  // Each round makes a new call with new arguments, because a call consumes the floating GVariants
  // passed to it. A failed call gives nullptr and leads to another try.
  ASSERT_TRUE(test::spin_until([&] {
    // Parent 0 is the root of the menu, depth -1 asks for all levels, and an empty name list asks
    // for all properties.
    layout = watcher.call(service, "com.canonical.dbusmenu", "GetLayout",
                          g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)),
                          menu_path.c_str());
    return layout != nullptr;
  }));
  const auto entries = menu_entries(layout);
  g_variant_unref(layout);
  std::vector<std::string> shown;
  for (const auto& entry : entries) {
    // A separator has no label to compare, so it is shown as "-", the same way menu_labels does.
    shown.push_back(entry.type == "separator" ? "-" : entry.label);
  }
  ASSERT_EQ(shown, (std::vector<std::string>{"Open Tobrin", "Settings\u2026", "-", "Quit Tobrin"}));

  // A host's click is an Event "clicked" on the item's id.
  for (const auto& [index, id] :
       {std::pair{0, "open"}, std::pair{1, "settings"}, std::pair{3, "quit"}}) {
    // Starting each round empty proves that one click reports exactly one id.
    items.clear();
    GVariant* done = watcher.call(
        service, "com.canonical.dbusmenu", "Event",
        g_variant_new("(isvu)", entries[index].id, "clicked", g_variant_new_int32(0), 0U),
        menu_path.c_str());
    ASSERT_NE(done, nullptr) << id;
    g_variant_unref(done);
    ASSERT_TRUE(test::spin_until([&] { return !items.empty(); })) << id;
    EXPECT_EQ(items, (std::vector<std::string>{id}));
  }
  EXPECT_TRUE(events.empty());  // a menu item is never a click on the icon
}

TEST_F(TrayTest, AWatcherThatStartsLaterTakesTheIconOver) {
  // The bus must have no watcher at the start, neither from a desktop nor left by an earlier test,
  // or the tray would not begin as an XEmbed icon.
  ASSERT_FALSE(status_notifier_watcher_present());
  auto tray = DesktopTray::create(handlers());
  ASSERT_TRUE(tray);
  DesktopTray& desktop = **tray;
  EXPECT_EQ(desktop.current().kind(), "status-icon");
  // The item exists even while the XEmbed icon is shown, so it can register as soon as a watcher
  // turns up.
  ASSERT_NE(desktop.item(), nullptr);
  {
    // The inner scope sets the watcher's lifetime: its end takes the name off the bus and starts
    // the way back.
    TestWatcher watcher;
    ASSERT_TRUE(test::spin_until([&] { return !watcher.registered.empty(); }));
    EXPECT_EQ(watcher.registered, (std::vector<std::string>{desktop.item()->bus_name()}));
    // Registration and the removal of the old icon are separate steps, so the second is waited for
    // on its own.
    EXPECT_TRUE(test::spin_until([&] { return desktop.status_icon() == nullptr; }));
    EXPECT_EQ(desktop.current().kind(), "status-notifier-item");
  }
  // The watcher gone (a tray host that quit): the XEmbed icon stands in again.
  EXPECT_TRUE(test::spin_until([&] { return desktop.status_icon() != nullptr; }));
  EXPECT_EQ(desktop.current().kind(), "status-icon");
}

TEST_F(TrayTest, AThemeSwitchSendsNewIconWithTheOtherInk) {
  // Fixes the starting theme before the tray is created, so the first pixels do not depend on the
  // machine's settings.
  GtkSettings* settings = gtk_settings_get_default();
  g_object_set(settings, "gtk-theme-name", "Adwaita", "gtk-application-prefer-dark-theme", FALSE,
               nullptr);
  TestWatcher watcher;
  ASSERT_TRUE(test::spin_until([&] { return watcher.owned; }));
  auto tray = create_tray(handlers());
  ASSERT_TRUE(tray);
  const auto service = dynamic_cast<StatusNotifierTray&>(**tray).bus_name();
  ASSERT_TRUE(test::spin_until([&] { return !watcher.registered.empty(); }));
  watcher.count_new_icons(service);
  // Reads the first pixmap, (iiay), whose index 2 holds the bytes. They belong to the GVariant, so
  // they are copied before the unrefs.
  const auto pixels = [&] {
    GVariant* pixmaps = watcher.property(service, "IconPixmap");
    GVariant* first = g_variant_get_child_value(pixmaps, 0);
    GVariant* bytes = g_variant_get_child_value(first, 2);
    gsize size = 0;
    const auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
    std::vector<std::uint8_t> copy(data, data + size);
    g_variant_unref(bytes);
    g_variant_unref(first);
    g_variant_unref(pixmaps);
    return copy;
  };
  const auto light_panel = pixels();

  g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
  // Pixels read before the signal could still be the old ones.
  EXPECT_TRUE(test::spin_until([&] { return watcher.new_icons >= 1; }));
  const auto dark_panel = pixels();
  EXPECT_EQ(dark_panel, tray_argb_pixels(PanelShade::dark, 1));
  EXPECT_EQ(light_panel, tray_argb_pixels(PanelShade::light, 1));
  // Without this, the two checks above would also pass if both shades were drawn alike.
  EXPECT_NE(dark_panel, light_panel);
  // The settings object is shared by the whole process, so later tests need the value put back.
  // After the switch there are no fatal assertions, so a failed check still gets here.
  g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
}

TEST_F(TrayTest, TheItemNamesItsSymbolicIconOnlyWhereTheThemeHasIt) {
  // Themes of the test's own, on folders it controls: the machine may have
  // the package installed.
  const std::string expected = std::string(build::bundle_id) + "-symbolic";
  // Replaces the whole search path with one folder, which shuts out icons installed on the
  // machine. The caller owns the theme and must unref it.
  const auto theme_on = [](const std::filesystem::path& folder) {
    GtkIconTheme* theme = gtk_icon_theme_new();
    const std::string path = folder.string();
    const gchar* search_path[] = {path.c_str()};
    gtk_icon_theme_set_search_path(theme, search_path, 1);
    return theme;
  };
  // g_mkdtemp replaces the six X characters in place, so this has to be a writable array.
  char pattern[] = "/tmp/tobrin-icons-XXXXXX";
  ASSERT_NE(g_mkdtemp(pattern), nullptr);
  const std::filesystem::path root(pattern);
  std::filesystem::create_directories(root / "empty");
  std::filesystem::create_directories(root / "installed");
  // The temporary stream closes at the end of the statement, so the icon is complete on disk
  // before a theme looks for it.
  std::ofstream(root / "installed" / (expected + ".svg"))
      << "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
         "<rect width='16' height='16'/></svg>";
  for (const auto& [folder, name] :
       {std::pair{root / "empty", std::string()}, std::pair{root / "installed", expected}}) {
    GtkIconTheme* theme = theme_on(folder);
    EXPECT_EQ(tray_icon_name(theme), name) << folder;  // "": hosts draw the pixmaps
    g_object_unref(theme);
  }
  std::filesystem::remove_all(root);

  // The item tells hosts what the desktop's own theme answers.
  TestWatcher watcher;
  ASSERT_TRUE(test::spin_until([&] { return watcher.owned; }));
  auto tray = create_tray(handlers());
  ASSERT_TRUE(tray);
  const auto service = dynamic_cast<StatusNotifierTray&>(**tray).bus_name();
  GVariant* value = watcher.property(service, "IconName");
  ASSERT_NE(value, nullptr);
  // Whether the machine has the icon is unknown here, so the item is compared with the default
  // theme's answer instead of a fixed name.
  EXPECT_EQ(std::string(g_variant_get_string(value, nullptr)),
            tray_icon_name(gtk_icon_theme_get_default()));
  g_variant_unref(value);
}

TEST_F(TrayTest, StatusIconInAnXEmbedTrayReportsClicksWithItsGeometry) {
  ASSERT_FALSE(status_notifier_watcher_present());
  // trayer gives the XEmbed icon a place to dock. As a local declared before the tray, it outlives
  // the tray and is stopped even when an assertion ends the test early.
  test::ChildProcess trayer({"trayer", "--edge", "top", "--align", "right", "--widthtype",
                             "request", "--height", "32", "--transparent", "false", "--tint",
                             "0x303030", "--SetDockType", "true"});
  ASSERT_TRUE(trayer.started());
  auto tray = create_tray(handlers());
  ASSERT_TRUE(tray);
  ASSERT_EQ((*tray)->kind(), "status-icon");
  auto& icon = dynamic_cast<StatusIconTray&>(**tray);
  // Being embedded is not enough: the click below also needs a known area on the screen.
  ASSERT_TRUE(test::spin_until([&] { return icon.embedded() && icon.icon_area(); }));
  // The rectangle is read once and then serves both to aim the click and to check the events, so
  // the panel gets time to settle first.
  test::spin_for(std::chrono::milliseconds(300));
  const geometry::PixelRect rect = *icon.icon_area();
  EXPECT_GT(rect.width, 0);
  // Aims at the middle of the icon: x = 1000 with width 24 gives 1012.
  const auto x = std::to_string(static_cast<int>(rect.x + rect.width / 2));
  const auto y = std::to_string(static_cast<int>(rect.y + rect.height / 2));
  test::screenshot("tray-xembed");

  ASSERT_EQ(test::run_command({"xdotool", "mousemove", x, y, "click", "1"}), 0);
  // One click is a press and a release, hence two events.
  ASSERT_TRUE(test::spin_until([&] { return events.size() >= 2; }));
  EXPECT_EQ(events[0].kind, ports::TrayEventKind::click);
  EXPECT_EQ(events[0].button, ports::MouseButton::left);
  EXPECT_EQ(events[0].state, ports::ButtonState::down);
  EXPECT_EQ(events[1].state, ports::ButtonState::up);
  EXPECT_EQ(events[0].icon_rect.x, rect.x);
  EXPECT_EQ(events[0].icon_rect.y, rect.y);
  EXPECT_EQ(events[0].icon_rect.width, rect.width);
  EXPECT_EQ(events[0].icon_rect.height, rect.height);

  events.clear();
  test::spin_for(std::chrono::milliseconds(400));  // not a double click
  // The pointer still rests on the icon from the first click, so no move is needed.
  ASSERT_EQ(test::run_command({"xdotool", "click", "3"}), 0);
  ASSERT_TRUE(test::spin_until([&] { return !events.empty(); }));
  EXPECT_EQ(events[0].button, ports::MouseButton::right);
  GtkMenu* menu = (*tray)->menu();
  // Unlike ContextMenu on the StatusNotifierItem, a right click here is reported as an event and
  // opens the menu as well.
  EXPECT_TRUE(test::spin_until([&] { return gtk_widget_get_visible(GTK_WIDGET(menu)) != FALSE; }));
  test::screenshot("tray-xembed-menu");
  gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu));
}

}  // namespace
}  // namespace tobrin::platform
