/*
 * Turns one line of JSON input into either a change to the fake platform parts or a call into the
 * real core, and prints what comes of it through out_ as further JSON lines. handle_line parses a
 * line and sends it to control() or command(); exceptions thrown on the way become an error line.
 * Control lines may set up the fakes before the app exists, while commands and desktop events need
 * start() to have built app_ and commands_. Output also arrives from the side: the fakes'
 * observers pass their records through printed(), the session store reports saves and clears, and
 * command answers come through a callback.
 */
#include "harness.h"

#include <utility>

#include "core/commands/page_contract.h"
#include "core/desktop/capture_flow.h"
#include "core/desktop/panel_window.h"
#include "core/desktop/settings_window.h"
#include "core/desktop/setup.h"
#include "core/desktop/shortcut.h"
#include "core/desktop/tray_menu.h"
#include "core/desktop/window_events.h"
#include "core/session/records.h"
#include "core/text/captured_text.h"

namespace tobrin::harness {
namespace {

using json = nlohmann::ordered_json;

// The order is x, y, width, height, so [10,20,300,40] is a 300 by 40 rectangle at (10,20). A wrong
// shape or a non-number throws, which handle_line turns into an error line.
geometry::PixelRect rect_of(const json& value) {
  if (!value.is_array() || value.size() != 4) {
    throw std::invalid_argument("a rectangle is [x,y,w,h]");
  }
  return {value[0].get<double>(), value[1].get<double>(), value[2].get<double>(),
          value[3].get<double>()};
}

// A missing key and an explicit null both give nullopt; an empty string is still a value, and a
// value of another type throws.
std::optional<std::string> optional_text(const json& line, const char* key) {
  auto it = line.find(key);
  if (it == line.end() || it->is_null()) {
    return std::nullopt;
  }
  return it->get<std::string>();
}

capture::Permission permission_of(const std::string& value) {
  if (value == "granted") {
    return capture::Permission::granted;
  }
  if (value == "missing") {
    return capture::Permission::missing;
  }
  if (value == "not_needed") {
    return capture::Permission::not_needed;
  }
  throw std::invalid_argument("unknown permission " + value);
}

// The window a line's "label" names, as the pages spell it.
ports::WindowId window_of(const json& line) {
  const auto label = line.at("label").get<std::string>();
  if (auto window = ports::window_from_label(label)) {
    return *window;
  }
  throw std::invalid_argument("unknown window " + label);
}

ports::Registration registration_of(const std::string& value) {
  if (value == "registered") {
    return ports::Registration::registered;
  }
  if (value == "taken") {
    return ports::Registration::taken;
  }
  if (value == "unavailable") {
    return ports::Registration::unavailable;
  }
  throw std::invalid_argument("unknown registration " + value);
}

// Records the fakes print: the protocol's kinds only.
bool printed(const testing::Record& record) {
  // A record with a window is judged by its op alone: another op is dropped even if the record
  // also has one of the keys tested below.
  if (record.contains("window")) {
    const auto& op = record["op"];
    return op == "show" || op == "hide" || op == "focus" || op == "size" || op == "position";
  }
  return record.contains("event") || record.contains("open") || record.contains("hotkey") ||
         record.contains("login_item") || record.contains("mode") || record.contains("exit");
}

}  // namespace

// out and main are kept by reference here and in the callbacks, so both must outlive the harness.
Harness::Harness(Options options, LineOutput& out, MainQueue& main)
    : options_(std::move(options)), out_(out), store_([&out](const char* what) {
        out.write({{"secret", what}});
      }) {
  auto print = [this](const testing::Record& record) {
    if (printed(record)) {
      out_.write(record);
    }
  };
  windows_.set_observer(print);
  events_.set_observer(print);
  urls_.set_observer(print);
  hotkeys_.set_observer(print);
  login_item_.set_observer(print);
  // Tasks the window fake dispatches join the same queue as the input lines, so they run in
  // posting order with them.
  windows_.set_dispatcher([&main](std::function<void()> task) { main.post(std::move(task)); });
  // One display until told otherwise.
  windows_.set_displays({{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1}});
}

Harness::~Harness() {
  // The commands were built on *app_, so they go first. Both go before the fakes and the store,
  // which the app's remaining work may still use.
  commands_.reset();
  app_.reset();  // waits for the background work
}

bool Harness::idle() {
  // Before a successful start there is no app and so nothing to wait for; main's final drain
  // relies on this being true then.
  return !app_ || app_->activity.idle();
}

void Harness::end_background_work() {
  if (app_) {
    app_->end_background_work();
  }
}

void Harness::error(const std::string& text) {
  out_.write({{"error", text}});
}

void Harness::handle_line(const std::string& line) {
  if (exit_requested()) {
    return;  // the app is ending: later lines are not read
  }
  // Blank lines, including the lone \r of a CRLF ending, are skipped without an error.
  if (line.find_first_not_of(" \t\r") == std::string::npos) {
    return;
  }
  // With exceptions off, malformed text yields a discarded value, which is not an object, so it
  // shares the error below with valid JSON such as [1].
  json parsed = json::parse(line, nullptr, false);
  if (!parsed.is_object()) {
    error("not a JSON object");
    return;
  }
  try {
    // A line holding both keys is taken as a control line.
    if (parsed.contains("ctl")) {
      control(parsed);
    } else if (parsed.contains("cmd")) {
      command(parsed);
    } else {
      error("neither a control line nor a command");
    }
  } catch (const std::exception& failure) {
    error(failure.what());
  }
}

void Harness::start() {
  if (app_) {
    error("already started");
    return;
  }
  auto made =
      desktop::run_setup_step({.config = options_.config,
                               .platform = {windows_, events_, urls_, hotkeys_, hotkeys_,
                                            login_item_, workspace_, accessibility_, clipboard_},
                               .runtime = runtime_,
                               .session_store = store_,
                               .settings_directory = options_.config_dir,
                               .services = &services_});
  // On failure app_ and commands_ stay null, so later lines that need them are refused.
  if (!made) {
    error("error while building Tobrin: " + made.error());
    windows_.request_exit(1);
    return;
  }
  app_ = std::move(*made);
  // Made only once app_ owns the app, since it is given *app_; command() takes a null commands_ to
  // mean not started.
  commands_ = std::make_unique<commands::AppCommands>(*app_);
}

// The order of branches matters: those above the !app_ test work before start, those below may use
// *app_ freely.
void Harness::control(const json& line) {
  const std::string ctl = line.at("ctl").get<std::string>();
  if (ctl == "session") {
    auto saved = session::parse_saved(line.at("saved").dump());
    if (!saved) {
      throw std::invalid_argument("saved is not a stored session");
    }
    store_.put(std::move(*saved));
  } else if (ctl == "displays") {
    std::vector<geometry::PixelDisplay> displays;
    // The list is built in full first, so a bad entry throws and leaves the previous displays in
    // place.
    for (const auto& display : line.at("list")) {
      displays.push_back({rect_of(display.at("frame")), rect_of(display.at("work")),
                          display.at("scale").get<double>()});
    }
    windows_.set_displays(std::move(displays));
  } else if (ctl == "main_scale") {
    const auto& value = line.at("value");
    windows_.set_main_scale(value.is_null() ? std::nullopt
                                            : std::optional<double>(value.get<double>()));
  } else if (ctl == "pointer") {
    windows_.set_pointer(
        geometry::PixelPoint{line.at("x").get<double>(), line.at("y").get<double>()});
  } else if (ctl == "permission") {
    workspace_.set_permission(permission_of(line.at("value").get<std::string>()));
  } else if (ctl == "app") {
    workspace_.set_app(optional_text(line, "name"));
  } else if (ctl == "taken") {
    hotkeys_.mark_taken(line.at("accelerator").get<std::string>());
  } else if (ctl == "answer_later") {
    hotkeys_.answer_later(line.at("on").get<bool>());
  } else if (ctl == "window") {
    const auto window = window_of(line);
    const auto& position = line.at("position");
    const auto& size = line.at("size");
    windows_.place_window(window, {position.at(0).get<double>(), position.at(1).get<double>()},
                          {size.at(0).get<double>(), size.at(1).get<double>()});
  } else if (ctl == "selection") {
    std::optional<ports::AccessibilitySelection> selection;
    if (auto text = optional_text(line, "text")) {
      // Text that normalizes to nothing leaves the selection empty, and context and bounds are
      // then not read.
      if (auto normalized = text::normalize_captured_text(*text)) {
        selection = ports::AccessibilitySelection{*normalized, optional_text(line, "context"),
                                                  std::nullopt};
        if (auto bounds = line.find("bounds"); bounds != line.end() && !bounds->is_null()) {
          selection->bounds = rect_of(*bounds);
        }
      }
    }
    accessibility_.set_selection(std::move(selection));
  } else if (ctl == "clipboard") {
    auto text = optional_text(line, "text");
    clipboard_.set_text(text ? text::normalize_captured_text(*text) : std::nullopt);
  } else if (ctl == "contract") {
    out_.write({{"contract", commands::page_contract()}});
  } else if (ctl == "start") {
    start();
  } else if (!app_) {
    // Before start an unknown control name ends up here too, so it gets this message and not the
    // unknown one.
    error("control line " + ctl + R"( needs {"ctl":"start"} first)");
  } else if (ctl == "press") {
    const auto settings = app_->state.current_settings.snapshot();
    desktop::on_shortcut_event(*app_, settings ? settings->shortcut : std::string(),
                               ports::KeyState::pressed);
  } else if (ctl == "desktop_answer") {
    hotkeys_.answer_waiting(registration_of(line.at("result").get<std::string>()));
  } else if (ctl == "service") {
    auto text = optional_text(line, "text");
    services_.add_to_tobrin(text ? std::optional<std::string_view>(*text) : std::nullopt);
  } else if (ctl == "tray") {
    const std::string button = line.at("button").get<std::string>();
    const std::string state = line.at("state").get<std::string>();
    ports::TrayEvent event;
    // Any word other than left or right counts as middle, and any state other than down as up;
    // neither raises an error.
    event.button = button == "left"    ? ports::MouseButton::left
                   : button == "right" ? ports::MouseButton::right
                                       : ports::MouseButton::middle;
    event.state = state == "down" ? ports::ButtonState::down : ports::ButtonState::up;
    event.icon_rect = rect_of(line.at("rect"));
    desktop::toggle_panel(*app_, event);
  } else if (ctl == "menu") {
    desktop::on_menu_event(*app_, line.at("id").get<std::string>());
  } else if (ctl == "second_instance") {
    desktop::on_second_instance(*app_);
  } else if (ctl == "focus_lost" || ctl == "close_requested") {
    desktop::on_window_event(
        *app_, window_of(line),
        ctl == "focus_lost" ? ports::WindowEvent::focus_lost : ports::WindowEvent::close_requested);
  } else {
    error("unknown control line " + ctl);
  }
}

void Harness::command(const json& line) {
  if (!commands_) {
    error(R"(commands need {"ctl":"start"} first)");
    return;
  }
  // The defaults cover only a missing key: an args of null is passed on as null, not as an empty
  // object.
  const json id = line.value("id", json(nullptr));
  const json args = line.value("args", json::object());
  // A missing window or cmd throws before the call, so the reply is a plain error line without the
  // id.
  commands_->invoke(line.at("window").get<std::string>(), line.at("cmd").get<std::string>(), args,
                    [this, id](commands::CommandResult result) {
                      // The id is captured by value because the answer may come after this
                      // function has returned. A line with id 7 is answered by {"id":7,"ok":...}
                      // or {"id":7,"err":...}, which lets the reader match answers that arrive out
                      // of order.
                      nlohmann::ordered_json answer = nlohmann::ordered_json::object();
                      answer["id"] = id;
                      if (result) {
                        answer["ok"] = std::move(*result);
                      } else {
                        answer["err"] = result.error();
                      }
                      out_.write(answer);
                    });
}

}  // namespace tobrin::harness
