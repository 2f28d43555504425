// The desktop's style followed by the whole program. A settings portal of
// the test's own on the private session bus says dark, then light while the
// program runs; with no portal, GNOME's key (in a private keyfile backend)
// and then GTK's settings decide. Read back: what each page is told and the
// palette it paints with, and the pixmaps of the tray item.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "fake_bus_service.h"
#include "platform/linux/shell/event_sink_gtk.h"
#include "platform/linux/tray/tray_image.h"
#include "platform/linux/web/page_views_webkit.h"
#include "shell_test_support.h"
#include "tobrin/build_config.h"

namespace tobrin::platform {
EmbeddedFiles app_page_files();
}  // namespace tobrin::platform

namespace tobrin::platform {
namespace {

namespace fs = std::filesystem;
using test::run_in_page;
using test::spin_until;
using namespace std::chrono_literals;

constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* settings_interface = "org.freedesktop.portal.Settings";
// Both read methods are declared even when the fake plays an older portal, since its refusal of
// ReadOne comes from the handler and not from this description.
constexpr const char* settings_xml = R"XML(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadOne">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/>
    </method>
    <method name="Read">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/>
    </method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
  </interface>
</node>)XML";

// org.freedesktop.portal.Settings with the appearance's color-scheme and
// nothing else. An older portal has no ReadOne, and its Read wraps the
// value in a second variant.
class FakeSettingsPortal {
 public:
  FakeSettingsPortal(std::uint32_t scheme, bool has_read_one)
      : service_(settings_xml), scheme_(scheme), has_read_one_(has_read_one) {
    // The object is exported before the bus name is taken below, so a caller that sees the name
    // finds the interface already there.
    service_.export_interface(
        portal_path, settings_interface,
        [this](const std::string&, const std::string&, const std::string& method,
               GVariant* parameters, GDBusMethodInvocation* invocation) {
          const gchar* name_space = nullptr;
          const gchar* key = nullptr;
          g_variant_get(parameters, "(&s&s)", &name_space, &key);
          // Refused as an unknown method, the error a caller gets from a portal that lacks
          // ReadOne, so the program has to turn to Read.
          if (method == "ReadOne" && !has_read_one_) {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.DBus.Error.UnknownMethod", "no ReadOne here");
            return;
          }
          if (std::string(name_space) != "org.freedesktop.appearance" ||
              std::string(key) != "color-scheme") {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.portal.Error.NotFound", "no such setting");
            return;
          }
          GVariant* value = g_variant_new_uint32(scheme_.load());
          // The reply's own (v) adds one variant on the way out. For scheme 1, ReadOne therefore
          // answers a variant holding uint32 1, and Read a variant holding a variant holding
          // uint32 1.
          if (method == "Read") {
            value = g_variant_new_variant(value);
          }
          g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
        });
    owned_ = service_.own("org.freedesktop.portal.Desktop");
  }

  bool owned() const { return owned_; }

  // The user picks another style in the desktop's settings.
  void change(std::uint32_t scheme) {
    // Stored before the signal goes out, so a listener that answers the signal with a new read
    // gets the new value. The signal carries the value in a single variant, whichever portal age
    // is played.
    scheme_ = scheme;
    service_.emit("", portal_path, settings_interface, "SettingChanged",
                  g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme",
                                g_variant_new_uint32(scheme)));
  }

 private:
  testing::FakeBusService service_;
  // Atomic because change() stores it from the test while the handler loads it during a bus call.
  std::atomic<std::uint32_t> scheme_;
  bool has_read_one_;
  bool owned_ = false;
};

// What a page must show for one style: the attribute it is given and two computed colours. told
// also picks the tray's shade in expect_followed(), so it has to stay exactly "dark" or "light".
struct Palette {
  const char* told;
  const char* surface;  // the pages' --surface
  const char* body;     // the card's painted background
};
// The same colour is written twice, in the two forms the browser hands back: a custom property
// keeps its text as the stylesheet has it, a computed background becomes rgb(). #23241f is 35, 36,
// 31; a change of the stylesheet's colour must change both.
constexpr Palette dark{"dark", "#23241f", "rgb(35, 36, 31)"};
constexpr Palette light{"light", "#fff", "rgb(255, 255, 255)"};

constexpr std::array<ports::WindowId, 3> labels{ports::WindowId::popup, ports::WindowId::panel,
                                                ports::WindowId::settings};

// The test's own folder for the settings and GSettings' keyfile.
const fs::path& test_root() {
  static const fs::path root =
      fs::temp_directory_path() / ("tobrin-appearance-" + std::to_string(::getpid()));
  return root;
}

class AppearanceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Before GSettings picks its backend, once for the process.
    fs::create_directories(test_root());
    // NOLINTBEGIN(concurrency-mt-unsafe): before the program's threads
    ::setenv("XDG_CONFIG_HOME", (test_root() / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (test_root() / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (test_root() / "cache").c_str(), 1);
    ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
    // NOLINTEND(concurrency-mt-unsafe)
  }
  static void TearDownTestSuite() { fs::remove_all(test_root()); }

  void SetUp() override {
    test::ensure_gtk();
    // GTK alone would say light.
    g_object_set(gtk_settings_get_default(), "gtk-theme-name", "Adwaita",
                 "gtk-application-prefer-dark-theme", FALSE, nullptr);
    // The keyfile outlives a single test, so each one starts again from no preference.
    set_gnome("default");
  }
  void TearDown() override { program_.reset(); }

  // GSettings writes are queued, so g_settings_sync() waits until the value is in the backend
  // before the object goes. It does not wait for the program to notice; expect_followed() does
  // that.
  static void set_gnome(const char* value) {
    GSettings* settings = g_settings_new("org.gnome.desktop.interface");
    g_settings_set_string(settings, "color-scheme", value);
    g_settings_sync();
    g_object_unref(settings);
  }

  void start_program() {
    program_ = std::make_unique<app::Program>(app_page_files(), build::development_build,
                                              make_webkit_page_views);
    auto started = program_->start();
    ASSERT_TRUE(started) << started.error();
    for (const auto label : labels) {
      ASSERT_TRUE(spin_until([&] { return program_->shell().page_loaded(label); }, 30s)) << label;
    }
  }

  // What the page is told, and the palette it then uses.
  std::string told(ports::WindowId label) {
    // 'untold' means the page answered but has no colour scheme set, "?" that the script gave no
    // result. Neither equals a palette's word, so polling goes on.
    return run_in_page(web_view_of(program_->shell(), label),
                       "return document.documentElement.dataset.colorScheme ?? 'untold';")
        .value_or("?");
  }
  std::string surface(ports::WindowId label) {
    return run_in_page(web_view_of(program_->shell(), label),
                       "return getComputedStyle(document.documentElement)"
                       ".getPropertyValue('--surface').trim();")
        .value_or("?");
  }
  std::string card_background() {
    return run_in_page(web_view_of(program_->shell(), ports::WindowId::popup),
                       "return getComputedStyle(document.body).backgroundColor;")
        .value_or("?");
  }

  // The tray item's first pixmap, read over the bus as a tray host reads it.
  static std::vector<std::uint8_t> tray_pixels() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    const std::string item = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
    struct Reply {
      bool done = false;
      GVariant* value = nullptr;
    } reply;
    // The tray item lives in this very process, so the call is asynchronous and spin_until() keeps
    // the main loop turning; a blocking call could stop the item from answering.
    g_dbus_connection_call(
        bus, item.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", "IconPixmap"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          auto* out = static_cast<Reply*>(data);
          out->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          out->done = true;
        },
        &reply);
    spin_until([&] { return reply.done; });
    g_object_unref(bus);
    std::vector<std::uint8_t> pixels;
    // An error reply, as when the item is not on the bus yet, gives an empty list. It differs from
    // the expected pixels, so expect_followed() asks again.
    if (reply.value == nullptr) {
      return pixels;
    }
    // IconPixmap is a list of (width, height, bytes). The steps below take off the outer variant,
    // pick the first entry and then its child 2, the pixel bytes.
    GVariant* pixmaps = nullptr;
    g_variant_get(reply.value, "(v)", &pixmaps);
    GVariant* first = g_variant_get_child_value(pixmaps, 0);
    GVariant* bytes = g_variant_get_child_value(first, 2);
    gsize size = 0;
    const auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
    // data points into bytes, so the pixels are copied before the unrefs.
    pixels.assign(data, data + size);
    g_variant_unref(bytes);
    g_variant_unref(first);
    g_variant_unref(pixmaps);
    g_variant_unref(reply.value);
    return pixels;
  }

  // Every page told `palette` and painting with it, and the tray's ink for it.
  void expect_followed(const Palette& palette, const std::string& when) {
    const PanelShade shade =
        std::string(palette.told) == "dark" ? PanelShade::dark : PanelShade::light;
    // Changes arrive through the bus and the main loop, so the whole state is polled first; the
    // tray is asked only once the three pages agree. The checks after it look again, one by one,
    // so a timeout names the page or the part that lags.
    const bool all_told = spin_until(
        [&] {
          for (const auto label : labels) {
            if (told(label) != palette.told) {
              return false;
            }
          }
          return tray_pixels() == tray_argb_pixels(shade, 1);
        },
        10s);
    EXPECT_TRUE(all_told) << when;
    for (const auto label : labels) {
      EXPECT_EQ(told(label), palette.told) << when << ": " << label;
      EXPECT_EQ(surface(label), palette.surface) << when << ": " << label;
    }
    EXPECT_EQ(card_background(), palette.body) << when;
    EXPECT_EQ(tray_pixels(), tray_argb_pixels(shade, 1)) << when;
  }

  std::unique_ptr<app::Program> program_;
};

TEST_F(AppearanceTest, ThePortalsStyleAndItsChangesReachThePagesAndTheTray) {
  for (const bool has_read_one : {true, false}) {
    SCOPED_TRACE(has_read_one ? "portal with ReadOne" : "older portal, Read only");
    // GNOME's key says light too: the portal's word wins.
    set_gnome("prefer-light");
    auto portal = std::make_unique<FakeSettingsPortal>(1, has_read_one);
    ASSERT_TRUE(portal->owned());
    start_program();
    expect_followed(dark, "the portal prefers dark at start");

    // Once is enough for the picture. The popup is shown, its open event sent, and the wait for a
    // button in the card makes sure there is content to see.
    if (has_read_one) {
      // The dark card, for a person to look at.
      ASSERT_TRUE(program_->shell().show(ports::WindowId::popup));
      program_->shell().evaluate_in_every_page(event_dispatch_script("popup:open"));
      ASSERT_TRUE(spin_until(
          [&] {
            return run_in_page(web_view_of(program_->shell(), ports::WindowId::popup),
                               "return !!document.querySelector('.card .btn');") == "true";
          },
          10s));
      test::spin_for(300ms);
      test::screenshot("appearance-card-dark");
    }

    portal->change(2);
    expect_followed(light, "the portal changed to prefer light");
    portal->change(1);
    expect_followed(dark, "and back to dark");
    // The program goes first, so it does not see its portal vanish, and the portal next, so the
    // name is free for the second round's owned() check.
    program_.reset();
    portal.reset();
  }
}

TEST_F(AppearanceTest, WithoutAPortalGnomesKeyAndThenGtkDecide) {
  set_gnome("prefer-dark");
  start_program();
  expect_followed(dark, "GNOME's key prefers dark at start");

  // With "default" GNOME has no opinion, so the same running program falls through to GTK, which
  // SetUp() made light.
  set_gnome("default");
  expect_followed(light, "GNOME's key without preference, GTK's light theme");

  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  expect_followed(dark, "GTK prefers dark");

  set_gnome("prefer-light");
  expect_followed(light, "GNOME's key prefers light over GTK");
  // The GTK settings object is one for the process, so the flag is put back for whatever runs
  // next.
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
}

}  // namespace
}  // namespace tobrin::platform
