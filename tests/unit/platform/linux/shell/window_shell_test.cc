// The GTK/WebKit window layer with the test pages: the scheme, the bridge,
// the events, the lock-down and the window properties.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "core/desktop/window_rules.h"
#include "platform/linux/shell/event_sink_gtk.h"
#include "platform/linux/shell/window_shell_gtk.h"
#include "platform/linux/web/app_scheme.h"
#include "shell_test_support.h"

// Xlib last: its macros clash with the test framework's names.
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

namespace tobrin::platform {
namespace {

using test::run_in_page;
using test::spin_until;

// Grants by window label like the real surface; some commands answer from
// another thread, as the asynchronous commands do.
class TestSurface final : public commands::CommandSurface {
 public:
  // A std::thread that is still joinable when destroyed ends the process, so the threads that
  // answer late are joined first.
  ~TestSurface() override {
    for (auto& thread : threads_) {
      thread.join();
    }
  }
  // Notes the call before deciding on it, so refused calls are in the list too. Each path replies
  // once: at once with "error", at once with the label and arguments echoed back, or later from a
  // thread.
  void invoke(std::string_view label, std::string_view name, const nlohmann::ordered_json& args,
              commands::CommandReply reply) override {
    calls.emplace_back(std::string(label) + ":" + std::string(name));
    // The name alone decides for three commands, while settings_only also needs the right label:
    // from "settings" it is granted, from "popup" it is refused. Other names are refused.
    const bool granted = name == "echo" || name == "later" || name == "offline_later" ||
                         (name == "settings_only" && label == "settings");
    if (!granted) {
      reply(tl::unexpected(std::string("error")));
      return;
    }
    nlohmann::ordered_json result;
    result["label"] = std::string(label);
    result["args"] = args;
    if (name == "later" || name == "offline_later") {
      const bool fails = name == "offline_later";
      // The thread owns the reply and a copy of the result, because the label and arguments are
      // only references into the caller's data. The reply has been moved away by then, so the
      // function must return without using it again.
      threads_.emplace_back([reply = std::move(reply), result, fails] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (fails) {
          reply(tl::unexpected(std::string("offline")));
        } else {
          reply(result);
        }
      });
      return;
    }
    reply(result);
  }
  // One "label:name" entry per call, in order of arrival, such as "popup:echo".
  std::vector<std::string> calls;

 private:
  std::vector<std::thread> threads_;
};

// Builds a real shell on the test pages with the command surface above and collects its window
// events. The shell keeps a pointer to the surface and a callback into this object, so it is
// declared last and reset first in TearDown.
class WindowShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensure_gtk();
    GtkWindowShellOptions options;
    options.make_page_views = make_webkit_page_views;
    options.pages = test_page_files();
    options.window_rules = desktop::window_rules;
    options.on_window_event = [this](WindowId window, WindowEvent event) {
      events.emplace_back(window, event);
    };
    shell = std::make_unique<GtkWindowShell>(std::move(options));
    shell->set_command_surface(&surface);
  }
  void TearDown() override { shell.reset(); }

  // Waits for the page's probe before handing out the view, so a test can use window.probe in its
  // scripts straight away.
  WebKitWebView* loaded(WindowId window) {
    WebKitWebView* view = web_view_of(*shell, window);
    EXPECT_NE(view, nullptr);
    EXPECT_TRUE(test::wait_for_probe(view)) << window;
    return view;
  }

  TestSurface surface;
  std::vector<std::pair<WindowId, WindowEvent>> events;
  std::unique_ptr<GtkWindowShell> shell;
};

TEST_F(WindowShellTest, ServesThePagesWithThePolicyHeader) {
  WebKitWebView* view = loaded(ports::WindowId::popup);
  EXPECT_STREQ(webkit_web_view_get_uri(view), "tobrin://app/popup.html");
  WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
  ASSERT_NE(resource, nullptr);
  WebKitURIResponse* response = webkit_web_resource_get_response(resource);
  EXPECT_EQ(webkit_uri_response_get_status_code(response), 200U);
  EXPECT_STREQ(webkit_uri_response_get_mime_type(response), "text/html");
  EXPECT_EQ(run_in_page(view,
                        "const r = await fetch('tobrin://app/popup.html');"
                        "return r.headers.get('content-security-policy');"),
            page_content_security_policy);

  // The served bytes are the compiled-in ones.
  struct Data {
    // Filled in by the callback below. GLib takes a plain function pointer, so the lambda cannot
    // capture and gets this struct through its user data pointer instead.
    bool done = false;
    std::string bytes;
  } data;
  webkit_web_resource_get_data(
      resource, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer out) {
        auto* got = static_cast<Data*>(out);
        gsize length = 0;
        guchar* bytes = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), result,
                                                            &length, nullptr);
        // The finish call hands over a buffer the caller must free, so the bytes are copied with
        // their explicit length before g_free.
        got->bytes.assign(reinterpret_cast<const char*>(bytes), length);
        g_free(bytes);
        got->done = true;
      },
      &data);
  ASSERT_TRUE(spin_until([&] { return data.done; }));
  const auto file = find_embedded_file(test_page_files(), "popup.html");
  ASSERT_TRUE(file);
  // Both strings are built from a pointer and a length, so a zero byte in the file would not cut
  // the comparison short.
  EXPECT_EQ(data.bytes,
            std::string(reinterpret_cast<const char*>(file->bytes.data()), file->bytes.size()));
}

TEST_F(WindowShellTest, PolicyLetsModulesRunAndRefusesInlineScriptsAndEval) {
  WebKitWebView* view = loaded(ports::WindowId::popup);
  // Script results are compared as text. "undefined" means the inline script left no trace,
  // "false" that eval did not run, and "number" that the module did start and set its time.
  EXPECT_EQ(run_in_page(view, "return typeof window.inlineScriptRan;"), "undefined");
  EXPECT_EQ(run_in_page(view, "return window.probe.evalRan;"), "false");
  EXPECT_EQ(run_in_page(view, "return typeof window.probe.startedAt;"), "number");
  EXPECT_EQ(run_in_page(view, "return getComputedStyle(document.body).backgroundColor;"),
            "rgb(244, 239, 230)");
}

TEST_F(WindowShellTest, UnknownFilesAreNotFoundWithThePolicyToo) {
  WebKitWebView* view = loaded(ports::WindowId::settings);
  // fetch resolves for a 404 and rejects only when no response comes, so the script can read the
  // status and the header of a missing file.
  EXPECT_EQ(run_in_page(view,
                        "const r = await fetch('tobrin://app/assets/missing.js');"
                        "return r.status + ' ' + r.headers.get('content-security-policy');"),
            "404 " + std::string(page_content_security_policy));
  EXPECT_EQ(run_in_page(view,
                        "const r = await fetch('tobrin://app/assets/probe.js');"
                        "return r.status + ' ' + r.headers.get('content-type');"),
            "200 text/javascript; charset=utf-8");
}

TEST_F(WindowShellTest, InjectsAFrozenBridgeNamingTheWindow) {
  for (const auto label : {ports::WindowId::popup, ports::WindowId::settings}) {
    WebKitWebView* view = loaded(label);
    // Tries to replace the bridge and to change its label, then checks that neither took effect.
    // Outside strict mode such assignments fail silently, so the script goes on to its return; for
    // the popup it gives "true true linux popup".
    EXPECT_EQ(run_in_page(view,
                          "const t = window.__TOBRIN__;"
                          "window.__TOBRIN__ = null; t.label = 'x';"
                          "return [Object.isFrozen(t), window.__TOBRIN__ === t, t.platform,"
                          " t.label].join(' ');"),
              "true true linux " + std::string(ports::window_label(label)));
  }
}

TEST_F(WindowShellTest, CommandsResolveAndRejectWithTheBareString) {
  WebKitWebView* popup = loaded(ports::WindowId::popup);
  WebKitWebView* settings = loaded(ports::WindowId::settings);
  // One call made in one window's page and the text it should settle to.
  struct Case {
    WebKitWebView* view;
    std::string call;
    std::string expected;
  };
  // Turns both ways a promise can settle into one string. The typeof part tells a bare string from
  // an Error object: a refusal must read "rejected string error".
  const std::string outcome =
      ".then((v) => 'resolved ' + JSON.stringify(v),"
      " (e) => 'rejected ' + typeof e + ' ' + e);";
  // The same settings_only call is made from both windows to show that the label decides. A call
  // without arguments arrives as an empty object, while the number 5 is refused. 1n is a BigInt,
  // which JSON cannot represent, and must come back as the same bare "error".
  const std::vector<Case> cases = {
      {popup, "invoke('echo', {a: 1, s: 'é'})",
       R"(resolved {"label":"popup","args":{"a":1,"s":"é"}})"},
      {popup, "invoke('settings_only', {})", "rejected string error"},
      {settings, "invoke('settings_only', {})", R"(resolved {"label":"settings","args":{}})"},
      {popup, "invoke('later', {n: 2})", R"(resolved {"label":"popup","args":{"n":2}})"},
      {popup, "invoke('offline_later', {})", "rejected string offline"},
      {popup, "invoke('echo')", R"(resolved {"label":"popup","args":{}})"},
      {popup, "invoke('echo', 5)", "rejected string error"},
      {popup, "invoke('echo', {big: 1n})", "rejected string error"},
  };
  for (const auto& [view, call, expected] : cases) {
    std::string script = "return window.__TOBRIN__.";
    script += call;
    script += outcome;
    EXPECT_EQ(run_in_page(view, script), expected) << call;
  }
  // Refused calls never ran anything else; the grant decision saw the label.
  EXPECT_NE(std::find(surface.calls.begin(), surface.calls.end(), "popup:settings_only"),
            surface.calls.end());
}

TEST_F(WindowShellTest, WithoutACommandSurfaceEveryCallIsRefused) {
  // Clears the surface set by the fixture. The page must get the same "error" as for a refused
  // command, and the empty call list shows that the old surface is no longer asked.
  shell->set_command_surface(nullptr);
  WebKitWebView* view = loaded(ports::WindowId::popup);
  EXPECT_EQ(run_in_page(view, "return window.__TOBRIN__.invoke('echo', {}).catch((e) => e);"),
            "error");
  EXPECT_TRUE(surface.calls.empty());
}

TEST_F(WindowShellTest, EventsReachEveryPage) {
  ASSERT_TRUE(shell->create_panel_window());
  const std::vector<WindowId> labels = {WindowId::popup, WindowId::panel, WindowId::settings};
  for (const auto label : labels) {
    loaded(label);
  }
  // The three related views share one web process.
  int web_processes = 0;
  // Entries of /proc that are not processes have no readable stat file and drop out at getline.
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // The kernel keeps only 15 characters of a process name, hence the missing end of "Process" in
    // the search text.
    if (!std::getline(stat, line) || line.find("(WebKitWebProces") == std::string::npos) {
      continue;
    }
    // The name may itself contain spaces or brackets, so reading starts after the last closing
    // bracket. From "71 (WebKitWebProces) S 70 ..." this leaves "S 70 ...", that is the state and
    // then the parent's pid.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    char state = 0;
    int parent = 0;
    rest >> state >> parent;
    // Only children of this test process count, so a browser running elsewhere on the machine does
    // not disturb the result.
    web_processes += parent == getpid() ? 1 : 0;
  }
  EXPECT_EQ(web_processes, 1);

  GtkEventSink sink(*shell);
  // Sends the first event from another thread and joins it before the second is sent, which fixes
  // the order expected in the pages.
  std::thread([&sink] { sink.emit("session:changed"); }).join();
  sink.emit("popup:open");
  for (const auto label : labels) {
    // Events reach the pages asynchronously, so the page's own record is asked again until both
    // names are there.
    EXPECT_TRUE(spin_until([&] {
      return run_in_page(web_view_of(*shell, label), "return window.probe.events.join(',');") ==
             "session:changed,popup:open";
    })) << label;
  }
}

TEST_F(WindowShellTest, NavigationOutsideTheAppStaysOnThePage) {
  WebKitWebView* view = loaded(ports::WindowId::popup);
  // A property set on the page is lost when its document is replaced, so the marker also reveals a
  // reload that ends at the same address.
  run_in_page(view, "window.probe.marker = 'kept'; return '';");
  for (const std::string target :
       {"http://127.0.0.1:9/", "https://example.com/", "file:///etc/passwd",
        "data:text/html,<p>hi</p>", "about:blank", "tobrin://other/popup.html"}) {
    // dump() writes the target as a quoted and escaped JSON string, which is also a valid
    // JavaScript literal.
    run_in_page(view, "location.href = " + nlohmann::json(target).dump() + "; return '';");
    // Setting location.href only starts a navigation; the pause gives a wrongly allowed one time
    // to show before the address is checked.
    test::spin_for(std::chrono::milliseconds(150));
    EXPECT_STREQ(webkit_web_view_get_uri(view), "tobrin://app/popup.html") << target;
    EXPECT_EQ(run_in_page(view, "return window.probe.marker;"), "kept") << target;
  }
  // A link inside the app is followed.
  run_in_page(view, "location.href = 'tobrin://app/settings.html'; return '';");
  EXPECT_TRUE(spin_until(
      [&] { return std::string(webkit_web_view_get_uri(view)) == "tobrin://app/settings.html"; }));
}

TEST_F(WindowShellTest, WindowOpenIsRefused) {
  WebKitWebView* view = loaded(ports::WindowId::popup);
  // The returned list belongs to the caller but the windows in it do not, so g_list_free releases
  // the list alone. The count is compared later to catch a window opened in spite of the null
  // result.
  GList* before = gtk_window_list_toplevels();
  const guint count = g_list_length(before);
  g_list_free(before);
  EXPECT_EQ(run_in_page(view, "return String(window.open('tobrin://app/settings.html'));"), "null");
  EXPECT_EQ(run_in_page(view, "return String(window.open('https://example.com/', '_blank'));"),
            "null");
  test::spin_for(std::chrono::milliseconds(200));
  GList* after = gtk_window_list_toplevels();
  EXPECT_EQ(g_list_length(after), count);
  g_list_free(after);
}

// What the window manager is told: a window whose smallest and largest sizes
// agree cannot be resized.
bool user_can_resize(GtkWindow* window) {
  // Reads the hints back from the X server instead of asking GTK, so the answer is what a window
  // manager would see.
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  XSizeHints hints{};
  long supplied = 0;
  if (XGetWMNormalHints(GDK_WINDOW_XDISPLAY(gdk_window), GDK_WINDOW_XID(gdk_window), &hints,
                        &supplied) == 0) {
    // Zero means the window carries no size hints, so nothing limits resizing.
    return true;
  }
  const bool bounded = (hints.flags & PMinSize) != 0 && (hints.flags & PMaxSize) != 0;
  // Both limits must be present and equal in width and height to fix the size. A minimum and
  // maximum of 360 x 200 give false; with no maximum, or with a different one, the answer is true.
  return !bounded || hints.min_width != hints.max_width || hints.min_height != hints.max_height;
}

TEST_F(WindowShellTest, WindowsHaveTheirProperties) {
  // The panel is no window until the setup step declares it.
  EXPECT_FALSE(shell->has_window(WindowId::panel));
  // Showing a window that does not exist yet is reported as a failure through the result.
  EXPECT_FALSE(shell->show(WindowId::panel));
  ASSERT_TRUE(shell->create_panel_window());
  // A visual depth of 32 bits leaves room for an alpha channel, which 24 does not; of the three
  // windows only the panel expects it.
  struct Expected {
    WindowId label;
    const char* title;
    bool decorated;
    bool skip_taskbar;
    int visual_depth;
  };
  for (const auto& want :
       {Expected{ports::WindowId::popup, "Tobrin", false, true, 24},
        Expected{ports::WindowId::panel, "Tobrin", false, true, 32},
        Expected{ports::WindowId::settings, "Tobrin Settings", true, true, 24}}) {
    GtkWindow* window = shell->gtk_window(want.label);
    ASSERT_NE(window, nullptr) << want.label;
    EXPECT_STREQ(gtk_window_get_title(window), want.title) << want.label;
    EXPECT_EQ(gtk_window_get_decorated(window) != FALSE, want.decorated) << want.label;
    EXPECT_EQ(gtk_window_get_skip_taskbar_hint(window) != FALSE, want.skip_taskbar) << want.label;
    EXPECT_EQ(gdk_visual_get_depth(gtk_widget_get_visual(GTK_WIDGET(window))), want.visual_depth)
        << want.label;
    // Windows start hidden; they become visible only through show().
    EXPECT_FALSE(shell->is_visible(want.label).value()) << want.label;
    // Developer extras only when asked for (development builds).
    EXPECT_FALSE(webkit_settings_get_enable_developer_extras(
        webkit_web_view_get_settings(web_view_of(*shell, want.label))));
  }
  // The size hints reach the window manager when a window is shown.
  for (const auto& [label, resizable] :
       {std::pair{ports::WindowId::popup, false}, std::pair{ports::WindowId::panel, false},
        std::pair{ports::WindowId::settings, true}}) {
    ASSERT_TRUE(shell->show(label));
    // Polled because the hints are written while the window is being shown, and an early read
    // could still find none.
    EXPECT_TRUE(spin_until([&] { return user_can_resize(shell->gtk_window(label)) == resizable; }))
        << label;
    ASSERT_TRUE(shell->hide(label));
  }
  gint width = 0;
  gint height = 0;
  // This is the size asked for at creation, which does not depend on what a window manager made of
  // it.
  gtk_window_get_default_size(shell->gtk_window(ports::WindowId::settings), &width, &height);
  EXPECT_EQ(width, 1160);
  EXPECT_EQ(height, 600);
}

TEST_F(WindowShellTest, RegularModePutsTheSettingsWindowInTheTaskbar) {
  GtkWindow* settings = shell->gtk_window(ports::WindowId::settings);
  // The hint is the opposite of the mode: on clears it, off sets it again. Both directions are
  // checked, so the switch has to be reversible.
  shell->set_regular_mode(true);
  EXPECT_FALSE(gtk_window_get_skip_taskbar_hint(settings));
  shell->set_regular_mode(false);
  EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(settings));
}

TEST_F(WindowShellTest, CloseIsRefusedAndReported) {
  ASSERT_TRUE(shell->show(ports::WindowId::settings));
  gtk_window_close(shell->gtk_window(ports::WindowId::settings));
  // This wait ends at the first event of whatever kind. The short pause after it lets further
  // events arrive and gives a wrong hide or destroy time to show.
  ASSERT_TRUE(spin_until([&] { return !events.empty(); }));
  test::spin_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(shell->has_window(ports::WindowId::settings));
  EXPECT_TRUE(shell->is_visible(ports::WindowId::settings).value());
  bool close_reported = false;
  for (const auto& [label, event] : events) {
    // Showing the window may report other events as well, so the whole list is searched, and |=
    // keeps a match once it is found.
    close_reported |= label == ports::WindowId::settings && event == WindowEvent::close_requested;
  }
  EXPECT_TRUE(close_reported);
}

TEST_F(WindowShellTest, GeometryAndDisplays) {
  // These numbers need a test screen with exactly one 1920 x 1080 display at scale 1.
  const auto displays = shell->displays();
  ASSERT_EQ(displays.size(), 1U);
  EXPECT_EQ(displays[0].frame.width, 1920);
  EXPECT_EQ(displays[0].frame.height, 1080);
  EXPECT_EQ(displays[0].scale, 1);
  EXPECT_EQ(shell->main_display_scale(), 1.0);
  EXPECT_TRUE(shell->pointer_position().has_value());

  ASSERT_TRUE(shell->set_size(ports::WindowId::popup, {360, 200}));
  ASSERT_TRUE(shell->set_position(ports::WindowId::popup, {100, 150}));
  ASSERT_TRUE(shell->show(ports::WindowId::popup));
  // Size and position are set while the window is still hidden and must hold once it is shown. The
  // X server confirms them later, so they are polled.
  EXPECT_TRUE(spin_until([&] {
    const auto size = shell->size(ports::WindowId::popup);
    const auto position = shell->position(ports::WindowId::popup);
    return size->width == 360 && size->height == 200 && position->x == 100 && position->y == 150;
  }));
  // Changes the height of a window already on screen, with the width kept at 360.
  ASSERT_TRUE(shell->set_size(ports::WindowId::popup, {360, 500}));
  EXPECT_TRUE(spin_until([&] { return shell->size(ports::WindowId::popup)->height == 500; }));
  // A NaN has no pixel value, so the call must fail instead of passing it on to the window.
  EXPECT_FALSE(shell->set_size(ports::WindowId::popup, {360, std::nan("")}));
  ASSERT_TRUE(shell->hide(ports::WindowId::popup));
  EXPECT_FALSE(shell->is_visible(ports::WindowId::popup).value());
}

TEST_F(WindowShellTest, RunOnMainRunsQueuedTasksAndExitEndsTheLoop) {
  int ran = 0;
  // Both tasks are queued and the thread is joined before the loop starts, so run() finds them
  // waiting. The first raises the counter to 1, the second asks for exit code 3, which run() then
  // returns.
  std::thread([&] {
    shell->run_on_main([&] { ++ran; });
    shell->run_on_main([&] { shell->request_exit(3); });
  }).join();
  EXPECT_EQ(shell->run(), 3);
  EXPECT_EQ(ran, 1);
  shell->run_on_main([&] { ++ran; });  // dropped: the loop has ended
  // Turns the main loop once more, so a task that had been kept after all would run and raise the
  // counter to 2.
  test::spin_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace tobrin::platform
