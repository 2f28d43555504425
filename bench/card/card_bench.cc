// Figures of the whole program on the road of one word. The program is built
// in this process exactly as `tobrin` builds itself (app::Program: the
// Linux parts and the wired core), signed in to a development service that
// this benchmark starts, and driven from outside the way a user drives it:
//
//   shortcut press -> card shown and painted with the headword, per path
//     (accessibility reader, clipboard fallback, services entry on D-Bus);
//     also -> meaning painted (the service answers card jobs at once);
//   each press broken into its steps (the program's own notes, which a
//     development build hands out when asked, beside the card window's X
//     events and the page's frames), with the service answering the card
//     job at once and 300 ms late;
//   total PSS of the program and its WebKit processes, idle with every page
//     loaded, and again after the timed presses and after 100 and 200
//     lookups and adds of distinct words.
//
// The press is the real key chord sent through XTest, so the X server's
// passive grab (keybinder) delivers it and the program's own hotkey handler
// starts the capture thread. "Painted" is the first animation frame after the
// headword is in the card's title: a script in the card resolves inside that
// requestAnimationFrame callback, which a hidden view never runs.
//
// Run inside scripts/with-desktop with a window manager (scripts/bench does
// both): build-bench/bench/card/card_bench [presses]
// The start-up figures alone: card_bench startup [runs [child [argument]]],
// where another build's child (or an older card_bench with its
// --startup-run) can be named to compare two builds on the same load.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "bench/card/dev_service_process.h"
#include "bench/card/main_loop.h"
#include "bench/card/real_app_process.h"
#include "bench/card/startup_runs.h"
#include "bench/card/window_watch.h"
#include "bench/support/machine_load.h"
#include "bench/support/process_memory.h"
#include "core/desktop/press_steps.h"
#include "platform/linux/capture/services_dbus.h"
#include "platform/linux/web/gl_drivers.h"
#include "platform/linux/web/page_views_webkit.h"
#include "tests/support/selection_app/selection_app_process.h"
#include "tobrin/build_config.h"

namespace tobrin::platform {
EmbeddedFiles app_page_files();
}  // namespace tobrin::platform

namespace {

using namespace tobrin;  // NOLINT(google-build-using-namespace)
using Clock = std::chrono::steady_clock;
using bench::load_average;
using bench::spin_for;
using bench::spin_until;
using std::chrono::milliseconds;

constexpr const char* sentence =
    "The ephemeral glow of the evening faded before we reached the hill.";
constexpr const char* headword = "ephemeral";
constexpr const char* selection = "4:13";
// How long the service holds back its answer to a card job in the second
// round of each path.
constexpr int answer_delay_ms = 300;

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// One call of an async function body in the page's script world. Shared
// with the callback, which may come after the caller gave up waiting.
struct JsCall {
  bool done = false;
  Clock::time_point at;
  std::string value;
  std::string error;
};
using JsCallPtr = std::shared_ptr<JsCall>;

// Every script may wait with `until(test)`: resolves once test() holds for
// the card's root, checked on every change below it.
constexpr const char* until_helper = R"js(
const until = (test) => new Promise((resolve) => {
  const root = document.getElementById("root");
  if (test()) return resolve();
  const watch = new MutationObserver(() => {
    if (test()) { watch.disconnect(); resolve(); }
  });
  watch.observe(root, { childList: true, subtree: true, characterData: true, attributes: true });
});
)js";

JsCallPtr call_js(WebKitWebView* view, const char* body, const std::string& word = std::string()) {
  auto call = std::make_shared<JsCall>();
  const std::string script = std::string(until_helper) + body;
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&builder, "{sv}", "word", g_variant_new_string(word.c_str()));
  webkit_web_view_call_async_javascript_function(
      view, script.c_str(), -1, g_variant_builder_end(&builder), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<JsCallPtr> held(static_cast<JsCallPtr*>(data));
        JsCall& out = **held;
        out.at = Clock::now();
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (value == nullptr) {
          out.error = error != nullptr ? error->message : "failed";
          g_clear_error(&error);
        } else {
          if (jsc_value_is_undefined(value) == FALSE && jsc_value_is_null(value) == FALSE) {
            char* text = jsc_value_to_string(value);
            out.value = text;
            g_free(text);
          }
          g_object_unref(value);
        }
        out.done = true;
      },
      new JsCallPtr(call));
  return call;
}

JsCallPtr run_js(WebKitWebView* view, const char* body, milliseconds limit,
                 const std::string& word = std::string()) {
  auto call = call_js(view, body, word);
  spin_until([&] { return call->done; }, limit);
  return call;
}

// Resolves in the first animation frame after the card's title shows the word.
constexpr const char* headword_painted = R"js(
const root = document.getElementById("root");
root.replaceChildren();
await until(() => root.querySelector("h1.title")?.textContent === word);
await new Promise((resolve) => requestAnimationFrame(resolve));
return true;
)js";

// The same for the meaning (or the note that stands in its place).
constexpr const char* meaning_painted = R"js(
const root = document.getElementById("root");
await until(() => root.querySelector("h1.title")?.textContent === word &&
  root.querySelector(".body .meaning-text, .body .note") !== null);
await new Promise((resolve) => requestAnimationFrame(resolve));
return root.querySelector(".body .meaning-text") !== null;
)js";

// How the last capture was made, as the card's own state command sees it.
constexpr const char* capture_via = R"js(
const state = await window.__TOBRIN__.invoke("state", {});
return state?.capture?.via ?? "none";
)js";

// What the card shows, for a press whose watch saw nothing.
constexpr const char* card_seen = R"js(
const root = document.getElementById("root");
const title = root.querySelector("h1.title")?.textContent ?? "(no title)";
const subtitle = root.querySelector(".subtitle")?.textContent ?? "";
return JSON.stringify({ title, subtitle, visibility: document.visibilityState });
)js";

constexpr const char* connected = R"js(
const state = await window.__TOBRIN__.invoke("state", {});
return state?.connected === true;
)js";

constexpr const char* press_escape = R"js(
document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
return true;
)js";

// One word through the card as a user does it: wait for the meaning, Enter
// adds, wait for the outcome, Escape closes.
constexpr const char* look_up_and_add = R"js(
const root = document.getElementById("root");
await until(() => root.querySelector("h1.title")?.textContent === word &&
  root.querySelector(".body .meaning-text, .body .note") !== null);
const found = root.querySelector(".body .meaning-text") !== null;
document.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
await until(() => root.querySelector(".actions .done, .note.bad") !== null);
const added = root.querySelector(".actions .done") !== null;
document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
return (found ? "found" : "missing") + " " + (added ? "added" : "refused");
)js";

// After a reload the card may already show the word: no clearing first.
constexpr const char* headword_shown_painted = R"js(
const root = document.getElementById("root");
await until(() => root.querySelector("h1.title")?.textContent === word);
await new Promise((resolve) => requestAnimationFrame(resolve));
return true;
)js";

constexpr const char* clear_card = R"js(
document.getElementById("root").replaceChildren();
return true;
)js";

std::optional<int> loopback_port(std::string_view origin) {
  constexpr std::string_view prefix = "http://127.0.0.1:";
  if (origin.substr(0, prefix.size()) != prefix) {
    return std::nullopt;
  }
  return std::atoi(std::string(origin.substr(prefix.size())).c_str());
}

// Common English nouns WordNet knows, all distinct: lemmas of 5-9 letters
// tagged often in its corpus, spread over the alphabet.
std::vector<std::string> known_words(std::size_t count) {
  std::ifstream index("/usr/share/wordnet/index.noun");
  std::vector<std::string> candidates;
  for (std::string line; std::getline(index, line);) {
    if (line.empty() || line[0] == ' ') {
      continue;
    }
    std::istringstream fields(line);
    std::string lemma;
    std::string pos;
    int synsets = 0;
    int pointers = 0;
    fields >> lemma >> pos >> synsets >> pointers;
    std::string skipped;
    for (int i = 0; i < pointers; ++i) {
      fields >> skipped;
    }
    int senses = 0;
    int tagged = 0;
    fields >> senses >> tagged;
    const bool letters =
        std::all_of(lemma.begin(), lemma.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    if (letters && lemma.size() >= 5 && lemma.size() <= 9 && tagged >= 3) {
      candidates.push_back(lemma);
    }
  }
  std::vector<std::string> words;
  if (candidates.empty()) {
    return words;
  }
  const double step =
      std::max(1.0, static_cast<double>(candidates.size()) / static_cast<double>(count));
  for (double at = 0; words.size() < count && at < static_cast<double>(candidates.size());
       at += step) {
    words.push_back(candidates[static_cast<std::size_t>(at)]);
  }
  return words;
}

class Keyboard {
 public:
  Keyboard() : display_(XOpenDisplay(nullptr)) {}
  ~Keyboard() {
    if (display_ != nullptr) {
      XCloseDisplay(display_);
    }
  }
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  bool usable() const { return display_ != nullptr; }

  // Control+Shift+L, the default shortcut: modifiers down, then the key,
  // whose press is the moment answered; everything released at once.
  Clock::time_point press_shortcut() {
    const KeyCode control = XKeysymToKeycode(display_, XK_Control_L);
    const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
    const KeyCode letter = XKeysymToKeycode(display_, XK_l);
    XTestFakeKeyEvent(display_, control, True, CurrentTime);
    XTestFakeKeyEvent(display_, shift, True, CurrentTime);
    XSync(display_, False);
    const auto pressed = Clock::now();
    XTestFakeKeyEvent(display_, letter, True, CurrentTime);
    XFlush(display_);
    XTestFakeKeyEvent(display_, letter, False, CurrentTime);
    XTestFakeKeyEvent(display_, shift, False, CurrentTime);
    XTestFakeKeyEvent(display_, control, False, CurrentTime);
    XFlush(display_);
    return pressed;
  }

  unsigned long active_window() {
    const Atom active = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    unsigned long window = 0;
    if (XGetWindowProperty(display_, DefaultRootWindow(display_), active, 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
      if (count == 1) {
        window = *reinterpret_cast<unsigned long*>(data);  // NOLINT
      }
      XFree(data);
    }
    return window;
  }

 private:
  Display* display_;
};

// The steps of a press, in the order they come: the program's own notes
// and what is seen from outside (the X server's events on the card window,
// the page's frames).
enum class Row : std::size_t {
  key_event,
  capture_started,
  selection_read,
  card_presented,
  card_shown,
  page_told,
  capture_answered,
  window_mapped,
  lookup_sent,
  headword_shown,
  answer_received,
  meaning_laid_out,
  final_size,
};
constexpr std::size_t row_count = static_cast<std::size_t>(Row::final_size) + 1;
constexpr std::array<const char*, row_count> row_names{"key event (program)",
                                                       "capture thread starts",
                                                       "selection read",
                                                       "present_card",
                                                       "card shown (asked of GTK)",
                                                       "popup:open sent",
                                                       "page has the capture (state)",
                                                       "card window mapped (X)",
                                                       "lookup sent",
                                                       "headword painted (page)",
                                                       "answer received",
                                                       "meaning laid out (page)",
                                                       "final size (X)"};

std::optional<Row> row_of(desktop::PressStep step) {
  switch (step) {
    case desktop::PressStep::key_event:
      return Row::key_event;
    case desktop::PressStep::capture_started:
      return Row::capture_started;
    case desktop::PressStep::selection_read:
      return Row::selection_read;
    case desktop::PressStep::card_presented:
      return Row::card_presented;
    case desktop::PressStep::card_shown:
      return Row::card_shown;
    case desktop::PressStep::page_told:
      return Row::page_told;
    case desktop::PressStep::capture_answered:
      return Row::capture_answered;
    case desktop::PressStep::lookup_sent:
      return Row::lookup_sent;
    case desktop::PressStep::answer_received:
      return Row::answer_received;
  }
  return std::nullopt;
}

using PressRows = std::array<std::optional<double>, row_count>;

struct Figures {
  std::vector<double> headword;
  std::vector<double> meaning;
  // Per row: ms after the press, and the step alone (since the row before
  // it that the press went through).
  std::array<std::vector<double>, row_count> at;
  std::array<std::vector<double>, row_count> took;
  int wrong_path = 0;
  int missed = 0;

  void add(const PressRows& rows) {
    std::optional<double> before = 0.0;
    for (std::size_t i = 0; i < row_count; ++i) {
      if (!rows.at(i)) {
        continue;
      }
      at.at(i).push_back(*rows.at(i));
      took.at(i).push_back(*rows.at(i) - *before);
      before = rows.at(i);
    }
  }
};

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  const auto rank =
      static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

class Bench {
 public:
  explicit Bench(app::Program& program) : program_(program), steps_(program.watch_press_steps()) {}

  // From the card's first showing on, its X window is watched.
  void watch_card() {
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(popup()));
    GdkWindow* window = toplevel != nullptr ? gtk_widget_get_window(toplevel) : nullptr;
    if (window != nullptr && GDK_IS_X11_WINDOW(window)) {
      watch_ = std::make_unique<bench::WindowWatch>(gdk_x11_window_get_xid(window));
    }
  }
  bool breaking_down() const { return steps_ != nullptr && watch_ && watch_->watching(); }

  WebKitWebView* popup() { return platform::web_view_of(program_.shell(), ports::WindowId::popup); }

  bool popup_visible() {
    const auto visible = program_.shell().is_visible(ports::WindowId::popup);
    return visible && *visible;
  }

  bool all_pages_loaded() {
    auto& shell = program_.shell();
    for (const auto label :
         {ports::WindowId::popup, ports::WindowId::panel, ports::WindowId::settings}) {
      WebKitWebView* view = platform::web_view_of(shell, label);
      if (view == nullptr || webkit_web_view_is_loading(view) != FALSE) {
        return false;
      }
    }
    return true;
  }

  void close_card() {
    run_js(popup(), press_escape, milliseconds(5000));
    spin_until([&] { return !popup_visible(); }, milliseconds(5000));
  }

  // The text handed in through the program's own bus entry.
  static void call_services_entry(const std::string& text) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) {
      return;
    }
    g_dbus_connection_call(bus, platform::services_bus_name, platform::services_object_path,
                           platform::services_interface, "AddToTobrin",
                           g_variant_new("(s)", text.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
                           5000, nullptr, nullptr, nullptr);
    g_object_unref(bus);
  }

  // `presses` timed presses after up to `warm_up` untimed ones that wait for
  // the path to be taken (the accessibility bus registers a new window late).
  Figures measure(const std::function<Clock::time_point()>& press, std::string_view expected,
                  unsigned long window, int presses, int warm_up) {
    Figures figures;
    bool said_miss = false;
    for (int round = -warm_up; round < presses; ++round) {
      if (window != 0) {
        testing::activate_window(window);
        spin_until([&] { return keyboard_.active_window() == window; }, milliseconds(3000));
      }
      const auto painted = call_js(popup(), headword_painted, headword);
      const auto meaning = call_js(popup(), meaning_painted, headword);
      run_js(popup(), "return true;", milliseconds(5000));  // both watchers are set
      if (steps_ != nullptr) {
        steps_->take();  // the notes of this press only
      }
      const auto pressed = press();
      const bool shown =
          spin_until([&] { return painted->done && meaning->done; }, milliseconds(10'000));
      if (shown && watch_) {
        // The page reports its height once the meaning is laid out: wait
        // for the last resize it brings.
        spin_until(
            [&] {
              const auto last = watch_->last_resize_after(pressed).value_or(meaning->at);
              return Clock::now() - std::max(last, meaning->at) > milliseconds(150);
            },
            milliseconds(1000));
      }
      const bool right_path = run_js(popup(), capture_via, milliseconds(5000))->value == expected;
      if (!shown && !said_miss) {
        said_miss = true;  // once a path: what the watch waited for in vain
        std::printf("card, %s: a press not seen; the card shows %s\n",
                    std::string(expected).c_str(),
                    run_js(popup(), card_seen, milliseconds(5000))->value.c_str());
        std::fflush(stdout);
      }
      if (round < 0) {
        close_card();
        if (shown && right_path) {
          round = -1;  // the path is settled: start timing
        }
        continue;
      }
      if (!shown || !painted->error.empty()) {
        ++figures.missed;
      } else {
        figures.headword.push_back(ms_between(pressed, painted->at));
        figures.meaning.push_back(ms_between(pressed, meaning->at));
        if (breaking_down()) {
          figures.add(rows_of(pressed, painted->at, meaning->at));
        }
      }
      if (!right_path) {
        ++figures.wrong_path;
      }
      close_card();
      spin_for(milliseconds(30));
    }
    return figures;
  }

  PressRows rows_of(Clock::time_point pressed, Clock::time_point headword_at,
                    Clock::time_point meaning) {
    PressRows rows;
    for (const auto& offset : steps_->take().since(pressed)) {
      if (const auto row = row_of(offset.step)) {
        rows.at(static_cast<std::size_t>(*row)) = offset.ms;
      }
    }
    const auto mapped = watch_->mapped_after(pressed);
    if (mapped) {
      rows.at(static_cast<std::size_t>(Row::window_mapped)) = ms_between(pressed, *mapped);
    }
    rows.at(static_cast<std::size_t>(Row::headword_shown)) = ms_between(pressed, headword_at);
    rows.at(static_cast<std::size_t>(Row::meaning_laid_out)) = ms_between(pressed, meaning);
    // A card that kept the size it had has it from its mapping on.
    if (const auto resized = watch_->last_resize_after(pressed); resized || mapped) {
      rows.at(static_cast<std::size_t>(Row::final_size)) =
          ms_between(pressed, std::max(resized.value_or(*mapped), mapped.value_or(*resized)));
    }
    return rows;
  }

  // Each step's moment after the press (median / p95) and its own share
  // (median of the time since the step before it).
  static void report_steps(const char* path, const char* service, const Figures& figures) {
    std::printf("steps, %s, %s (ms after the press: median / p95; the step alone: median):\n", path,
                service);
    for (std::size_t i = 0; i < row_count; ++i) {
      if (figures.at.at(i).empty()) {
        continue;
      }
      std::printf("  %-30s %7.1f / %7.1f   +%6.1f   (%zu presses)\n", row_names.at(i),
                  percentile(figures.at.at(i), 0.5), percentile(figures.at.at(i), 0.95),
                  percentile(figures.took.at(i), 0.5), figures.at.at(i).size());
    }
    std::fflush(stdout);
  }

  static void report(const char* path, const Figures& figures, int presses) {
    std::printf(
        "card, %-15s press -> headword painted: median %6.1f ms  p95 %6.1f ms  max %6.1f ms | "
        "-> meaning painted: median %6.1f ms  p95 %6.1f ms  (%d presses, %d missed, %d other "
        "path; load %s)\n",
        path, percentile(figures.headword, 0.5), percentile(figures.headword, 0.95),
        percentile(figures.headword, 1.0), percentile(figures.meaning, 0.5),
        percentile(figures.meaning, 0.95), presses, figures.missed, figures.wrong_path,
        load_average().c_str());
    std::fflush(stdout);
  }

  struct Memory {
    double pss = 0;
    double uss = 0;
    double dirty = 0;
  };

  static Memory report_pss(const char* when) {
    spin_for(milliseconds(3000));  // idle
    const auto parts = bench::app_pss(getpid());
    const Memory memory{bench::total_mb(parts), bench::total_uss_mb(parts),
                        bench::total_dirty_mb(parts)};
    std::string detail;
    for (const auto& part : parts) {
      char item[96];
      std::snprintf(item, sizeof item, "%s%s %.1f/%.1f/%.1f", detail.empty() ? "" : ", ",
                    part.name.c_str(), part.mb, part.uss_mb, part.dirty_mb);
      detail += item;
    }
    std::printf(
        "memory, %-44s PSS %6.1f MB  USS %6.1f MB  private dirty %6.1f MB  (PSS/USS/dirty: %s; "
        "load %s)\n",
        when, memory.pss, memory.uss, memory.dirty, detail.c_str(), load_average().c_str());
    std::fflush(stdout);
    return memory;
  }

  // Each word through the services entry and the card; answers how many
  // were found and added.
  std::pair<int, int> look_up_and_add_words(const std::vector<std::string>& words) {
    int found = 0;
    int added = 0;
    for (const auto& word : words) {
      run_js(popup(), clear_card, milliseconds(5000));
      const auto outcome = call_js(popup(), look_up_and_add, word);
      call_services_entry(word);
      spin_until([&] { return outcome->done; }, milliseconds(15'000));
      if (outcome->value.rfind("found", 0) == 0) {
        ++found;
      }
      if (outcome->value.find("added") != std::string::npos) {
        ++added;
      }
      if (!outcome->done) {
        close_card();
      }
      spin_until([&] { return !popup_visible(); }, milliseconds(5000));
    }
    return {found, added};
  }

  // The services entry called right after the web process was replaced,
  // while the card page loads again in the new one.
  Figures measure_after_replacement(int presses) {
    Figures figures;
    auto& shell = program_.shell();
    for (int round = 0; round < presses; ++round) {
      spin_until([&] { return shell.page_loaded(ports::WindowId::popup); }, milliseconds(20'000));
      if (!shell.replace_web_process() ||
          !spin_until([&] { return !shell.page_loaded(ports::WindowId::popup); },
                      milliseconds(5000))) {
        ++figures.missed;
        continue;
      }
      const auto called = Clock::now();
      call_services_entry(headword);
      if (!spin_until([&] { return shell.page_loaded(ports::WindowId::popup); },
                      milliseconds(20'000))) {
        ++figures.missed;
        continue;
      }
      const auto painted = run_js(popup(), headword_shown_painted, milliseconds(10'000), headword);
      if (!painted->done || !painted->error.empty()) {
        ++figures.missed;
      } else {
        figures.headword.push_back(ms_between(called, painted->at));
      }
      close_card();
      spin_for(milliseconds(300));
    }
    return figures;
  }

  Keyboard& keyboard() { return keyboard_; }

 private:
  app::Program& program_;
  desktop::PressStepLog* steps_;
  std::unique_ptr<bench::WindowWatch> watch_;
  Keyboard keyboard_;
};

// The same press in real applications from Debian, each started once with
// the word selected the way its users select it.
void measure_real_applications(Bench& bench, int presses) {
  for (const char* label : {"firefox", "chromium", "libreoffice-writer", "evince", "mousepad",
                            "featherpad", "gnome-terminal", "xterm"}) {
    bench::RealAppProcess app(label);
    std::string failure;
    const auto ready = app.wait_ready(milliseconds(120'000), failure);
    const std::string path = std::string("in ") + label;
    if (!ready) {
      std::printf("card, %-15s not measured: %s\n", path.c_str(), failure.c_str());
      continue;
    }
    const auto figures = bench.measure([&] { return bench.keyboard().press_shortcut(); },
                                       ready->via, ready->window, presses, 10);
    Bench::report(path.c_str(), figures, presses);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int presses = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;  // NOLINT
  const int adds = argc > 2 ? std::max(2, std::atoi(argv[2])) : 1000;   // NOLINT
  // Seconds every window must be hidden before the web process may be
  // replaced (the program waits 60); the memory readings idle 3 s.
  const int keeper_hidden_s = argc > 3 ? std::max(1, std::atoi(argv[3])) : 2;  // NOLINT
  const auto port = loopback_port(build::api_origin);
  if (!port) {
    std::fprintf(stderr, "card_bench needs a build whose API origin is http://127.0.0.1:<port>\n");
    return 1;
  }
  bench::DevServiceProcess service(*port);
  if (!service.start()) {
    std::fprintf(stderr, "the development service did not start on port %d\n", *port);
    return 1;
  }
  service.admin("/__admin/jobs", R"({"immediate":true})");
  if (!service.sign_in()) {
    std::fprintf(stderr, "could not sign in to the development service\n");
    return 1;
  }

  if (argc > 1 && std::string_view(argv[1]) == "startup") {
    bench::report_startup(argc > 3 ? argv[3] : TOBRIN_STARTUP_CHILD_PATH,  // NOLINT
                          argc > 2 ? std::max(2, std::atoi(argv[2])) : 6,  // NOLINT
                          argc > 4 ? argv[4] : nullptr);                   // NOLINT
    return 0;
  }
  bench::report_startup(TOBRIN_STARTUP_CHILD_PATH, 6);
  // A start-up child whose settings page was still renewing the session when
  // it ended leaves the keyring with a refresh token the service has already
  // replaced; the next use of it ends the session (reuse detection), and
  // every card would then ask to connect. The program measured below gets a
  // session of its own.
  if (!service.sign_in()) {
    std::fprintf(stderr, "could not sign in to the development service\n");
    return 1;
  }

  // As run() does before the program is built.
  platform::keep_gl_drivers_out();
  XInitThreads();
  testing::prepare_xlib();
  if (gtk_init_check(&argc, &argv) == FALSE) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  g_set_prgname("tobrin");
  g_set_application_name(std::string(build::product_name).c_str());
  testing::WindowManager window_manager;

  app::Program program(platform::app_page_files(), build::development_build,
                       platform::make_webkit_page_views);
  if (auto ready = program.start(); !ready) {
    std::fprintf(stderr, "error while building Tobrin: %s\n", ready.error().c_str());
    return 1;
  }
  program.keeper().set_options(
      {.check_every = milliseconds(500), .hidden_for = std::chrono::seconds(keeper_hidden_s)});
  Bench bench(program);
  if (!bench.keyboard().usable()) {
    std::fprintf(stderr, "no X display for the keyboard\n");
    return 1;
  }
  if (!spin_until([&] { return bench.all_pages_loaded(); }, milliseconds(30'000))) {
    std::fprintf(stderr, "the pages did not load\n");
    return 1;
  }
  if (run_js(bench.popup(), connected, milliseconds(10'000))->value != "true") {
    std::fprintf(stderr, "the program is not signed in: every card would ask to connect\n");
    return 1;
  }
  std::printf(
      "machine load before start: %s; environment: WEBKIT_DISABLE_DMABUF_RENDERER=%s "
      "JSC_useJIT=%s; web process replaced after %d s with every window hidden and over the "
      "budget\n",
      load_average().c_str(),
      g_getenv("WEBKIT_DISABLE_DMABUF_RENDERER") != nullptr
          ? g_getenv("WEBKIT_DISABLE_DMABUF_RENDERER")
          : "(unset)",
      g_getenv("JSC_useJIT") != nullptr ? g_getenv("JSC_useJIT") : "(unset)", keeper_hidden_s);

  // Every window shown once: the settings window (shown by a first start),
  // the panel, and the card with a meaning.
  auto& shell = program.shell();
  (void)shell.show(ports::WindowId::settings);
  spin_for(milliseconds(500));
  (void)shell.show(ports::WindowId::panel);
  spin_for(milliseconds(500));
  (void)shell.hide(ports::WindowId::panel);
  {
    run_js(bench.popup(), clear_card, milliseconds(5000));
    const auto meaning = call_js(bench.popup(), meaning_painted, headword);
    Bench::call_services_entry(headword);
    spin_until([&] { return meaning->done; }, milliseconds(10'000));
    bench.close_card();
  }
  bench.watch_card();
  const auto idle = Bench::report_pss("idle, pages loaded, every window shown once:");
  (void)shell.hide(ports::WindowId::settings);

  const std::string text_file = "/tmp/tobrin-card-bench-" + std::to_string(getpid()) + ".txt";
  if (FILE* file = std::fopen(text_file.c_str(), "wb")) {
    std::fputs(sentence, file);
    std::fclose(file);
  }
  // Each path with the service answering the card job at once, then with
  // its answer held back, so that the program's own share shows beside the
  // service's.
  const auto each_answer_delay = [&](const char* path, const auto& press, std::string_view via,
                                     unsigned long window, int warm_up) {
    for (const int delay_ms : {0, answer_delay_ms}) {
      if (delay_ms > 0 &&
          !service.admin(
              "/__admin/faults",
              R"({"method":"POST","path":"/api/v1/ai/cards","times":1000000,"delayMs":)" +
                  std::to_string(delay_ms) + "}")) {
        std::printf("card, %s: the service's answer could not be held back\n", path);
        continue;
      }
      const auto figures = bench.measure(press, via, window, presses, delay_ms > 0 ? 3 : warm_up);
      const std::string label = delay_ms > 0
                                    ? std::string(path) + " +" + std::to_string(delay_ms) + " ms"
                                    : std::string(path);
      Bench::report(label.c_str(), figures, presses);
      if (bench.breaking_down()) {
        const std::string service_line =
            delay_ms > 0
                ? "the service answers the card job after " + std::to_string(delay_ms) + " ms"
                : std::string("the service answers the card job at once");
        Bench::report_steps(path, service_line.c_str(), figures);
      }
      if (delay_ms > 0) {
        service.admin("/__admin/reset", "{}");
        service.admin("/__admin/jobs", R"({"immediate":true})");
      }
    }
  };
  const auto key_press = [&] { return bench.keyboard().press_shortcut(); };
  if (!bench.breaking_down()) {
    std::printf("steps: not broken down (a release build, or the card window is not watched)\n");
  }
  {
    testing::SelectionAppProcess app({"--text-file", text_file, "--select", selection}, true);
    const unsigned long window = app.wait_ready();
    if (window == 0) {
      std::printf("card, accessibility: the test window did not appear\n");
    } else {
      each_answer_delay("accessibility", key_press, "accessibility", window, 30);
    }
  }
  {
    testing::SelectionAppProcess app(
        {"--text-file", text_file, "--select", selection, "--no-primary"}, false);
    const unsigned long window = app.wait_ready();
    if (window == 0) {
      std::printf("card, clipboard: the test window did not appear\n");
    } else {
      each_answer_delay("clipboard", key_press, "clipboard", window, 10);
    }
  }
  each_answer_delay(
      "services entry",
      [&] {
        const auto called = Clock::now();
        Bench::call_services_entry(headword);
        return called;
      },
      "service", 0, 3);
  std::remove(text_file.c_str());
  // Left out for quick comparisons of one setting against another.
  if (g_getenv("TOBRIN_BENCH_NO_REAL_APPS") == nullptr) {
    measure_real_applications(bench, std::min(presses, 10));
  }
  Bench::report_pss("after the timed presses:");

  // Memory after every 100 words, to show where growth stops.
  const auto words = known_words(static_cast<std::size_t>(adds));
  constexpr std::size_t chunk = 100;
  int found = 0;
  int added = 0;
  Bench::Memory after = idle;
  Bench::Memory at_hundred = idle;
  for (std::size_t start = 0; start < words.size(); start += chunk) {
    const std::size_t end = std::min(words.size(), start + chunk);
    const auto [chunk_found, chunk_added] =
        bench.look_up_and_add_words({words.begin() + static_cast<std::ptrdiff_t>(start),
                                     words.begin() + static_cast<std::ptrdiff_t>(end)});
    found += chunk_found;
    added += chunk_added;
    after = Bench::report_pss(("after " + std::to_string(end) + " lookups and adds:").c_str());
    std::printf("web process replacements so far: %d\n", program.keeper().replacements());
    if (end == std::min<std::size_t>(words.size(), chunk)) {
      at_hundred = after;
    }
  }
  std::printf("lookups and adds: %zu words, %d meanings found, %d added\n", words.size(), found,
              added);
  std::printf(
      "memory growth over %zu lookups and adds and %d card presses: PSS %+.1f MB, USS %+.1f MB, "
      "private dirty %+.1f MB\n",
      words.size(), presses * 6,  // three paths, each answered at once and late
      after.pss - idle.pss, after.uss - idle.uss, after.dirty - idle.dirty);
  std::printf(
      "memory growth from 100 to %zu lookups and adds: PSS %+.1f MB, private dirty %+.1f MB\n",
      words.size(), after.pss - at_hundred.pss, after.dirty - at_hundred.dirty);
  Bench::report("after a web process replacement (services entry)",
                bench.measure_after_replacement(std::min(presses, 10)), std::min(presses, 10));
  return 0;
}
