/*
 * Builds the table that ties a command name to the windows that may call it, the description of
 * its arguments and the function that runs it. A call goes through the row's readers, which turn
 * the JSON into a tuple of C++ values or a refusal, then to the handler, and then to the `deliver`
 * overload picked by the handler's return type. `run` does not look at the caller bits, so the
 * grant has to be checked before it is called. The same readers produce the argument descriptions.
 */
#include "core/commands/command_table.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/commands/account_commands.h"
#include "core/commands/arguments.h"
#include "core/commands/lookup_command.h"
#include "core/commands/settings_commands.h"
#include "core/commands/state_command.h"
#include "core/commands/window_commands.h"
#include "core/commands/word_commands.h"
#include "core/util/rejection.h"

namespace tobrin::commands {
namespace {

using Json = nlohmann::ordered_json;

// A string literal as a template argument: the JSON type a reader takes.
template <std::size_t N>
struct TypeName {
  // `N` counts the terminating zero, which is copied too and left out by `view`: "string" has N =
  // 7 and a view of 6 characters. The members are public because a class used as a template
  // argument must have no private ones.
  constexpr TypeName(const char (&text)[N]) { std::copy_n(text, N, chars.begin()); }
  std::array<char, N> chars{};
  constexpr std::string_view view() const { return {chars.data(), N - 1}; }
};

// Argument readers, one per JSON type, named by their key; each also
// describes itself for the contract the pages are checked against.
template <auto Read, TypeName Type, bool Nullable = false>
struct Reader {
  // A view, so the text behind it must outlive the table; the rows pass string literals.
  std::string_view key;
  auto operator()(const Json& args) const { return Read(args, key); }
  ArgumentSpec spec() const { return {key, Type.view(), Nullable}; }
};
using Text = Reader<string_argument, "string">;
using NullableText = Reader<nullable_string_argument, "string", true>;
using Flag = Reader<bool_argument, "boolean">;
using Number = Reader<number_argument, "number">;
using Value = Reader<value_argument, "any">;

// Reads every argument in order; the first one that fails is the refusal.
template <class... Readers>
struct Arguments {
  std::tuple<Readers...> readers;

  // The result tuple takes the value type of each reader: Text and NullableText together give
  // std::string and std::optional<std::string>.
  auto operator()(const Json& args) const
      -> tl::expected<std::tuple<typename decltype(std::declval<Readers>()(args))::value_type...>,
                      std::string> {
    // Every reader runs, even when another has failed. They only read `args`, so the order of
    // these calls does not matter.
    auto decoded = std::apply(
        [&args](const auto&... each) { return std::make_tuple(each(args)...); }, readers);
    std::optional<std::string> refusal;
    // The comma fold goes left to right and stores an error only while `refusal` is empty. With {}
    // as the arguments of `lookup`, notebookId and headword both fail, and the text is "missing
    // argument notebookId".
    std::apply(
        [&refusal](const auto&... each) {
          ((!refusal && !each ? (void)(refusal = each.error()) : (void)0), ...);
        },
        decoded);
    if (refusal) {
      return tl::unexpected(std::move(*refusal));
    }
    // Dereferencing is valid here only because a failed reader has already led to the return
    // above.
    return std::apply([](auto&... each) { return std::make_tuple(std::move(*each)...); }, decoded);
  }

  std::vector<ArgumentSpec> specs() const {
    return std::apply([](const auto&... each) { return std::vector<ArgumentSpec>{each.spec()...}; },
                      readers);
  }
};

template <class... Readers>
Arguments<Readers...> arguments(Readers... readers) {
  return {std::make_tuple(readers...)};
}

// Runs an asynchronous command on the runtime; the reply comes from the io
// thread. A command that throws, or is cancelled by the quit, answers "error".
void spawn_command(desktop::App& app, asio::awaitable<CommandResult> task, CommandReply reply) {
  // Begun before the spawn, because the completion that calls end() runs on another thread and may
  // get there first. The reply goes out before end(), so the activity covers it as well.
  app.activity.begin();
  app.tasks.spawn<CommandResult>(
      std::move(task), [&app, reply = std::move(reply)](runtime::TaskOutcome<CommandResult> done) {
        reply(done ? std::move(*done) : rejected(Rejection::error));
        app.activity.end();
      });
}

void deliver(desktop::App& /*app*/, CommandResult result, const CommandReply& reply) {
  reply(std::move(result));
}

// `start` runs at once on the calling thread. The Deferred is a temporary of the row's call, so a
// callback that `start` leaves behind must hold its own copies of the reply and of the captured
// values.
void deliver(desktop::App& /*app*/, const Deferred& later, const CommandReply& reply) {
  later.start(reply);
}

void deliver(desktop::App& app, asio::awaitable<CommandResult> task, const CommandReply& reply) {
  spawn_command(app, std::move(task), reply);
}

template <class Read, class Handler>
CommandRow row(std::string_view name, std::uint8_t callers, Read read, Handler handler) {
  return {
      name, callers, read.specs(),
      [read, handler](desktop::App& app, const Json& args, const CommandReply& reply) {
        auto decoded = read(args);
        if (!decoded) {
          reply(tl::unexpected(std::move(decoded.error())));
          return;
        }
        // `decoded` ends with this call, while a coroutine may still be running. An asynchronous
        // handler therefore takes its arguments by value, as lookup_command does, so that they are
        // moved into its frame.
        deliver(
            app,
            std::apply([&app, &handler](auto&... each) { return handler(app, std::move(each)...); },
                       *decoded),
            reply);
      }};
}

// 1 | 2 | 4 = 7, a set of caller bits; ports::every_window, used further down, is the sequence of
// windows itself.
constexpr std::uint8_t every_window = popup_caller | panel_caller | settings_caller;

// Built on the first call and not changed afterwards, so the pointers and spans handed out below
// stay valid until the program exits.
const std::vector<CommandRow>& rows() {
  static const std::vector<CommandRow> table{
      row("state", every_window, arguments(), state_command),
      row("lookup", popup_caller,
          arguments(Text{"notebookId"}, Text{"headword"}, NullableText{"hint"}), lookup_command),
      row("add_word", popup_caller, arguments(Text{"notebookId"}, Value{"word"}), add_word_command),
      row("recent", panel_caller, arguments(), recent_command),
      row("panel_add", panel_caller, arguments(Text{"text"}), panel_add_command),
      row("set_notebook", every_window, arguments(Text{"notebookId"}), set_notebook_command),
      row("get_settings", settings_caller, arguments(), get_settings_command),
      row("set_shortcut", settings_caller, arguments(Text{"shortcut"}), set_shortcut_command),
      row("answer_desktop_shortcut", settings_caller, arguments(Flag{"agreed"}),
          answer_desktop_shortcut_command),
      row("set_start_on_login", settings_caller, arguments(Flag{"on"}), set_start_on_login_command),
      row("app_info", settings_caller, arguments(), app_info_command),
      row("accessibility", popup_caller | settings_caller, arguments(Flag{"request"}),
          accessibility_command),
      row("open_accessibility_settings", every_window, arguments(),
          open_accessibility_settings_command),
      row("open_settings", popup_caller | panel_caller, arguments(), open_settings_command),
      row("open_web", panel_caller, arguments(NullableText{"wordId"}), open_web_command),
      row("hide_popup", popup_caller, arguments(), hide_popup_command),
      row("fit_popup", popup_caller, arguments(Number{"height"}), fit_popup_command),
      row("hide_panel", panel_caller, arguments(), hide_panel_command),
      row("fit_panel", panel_caller, arguments(Number{"height"}), fit_panel_command),
      row("quit", panel_caller, arguments(), quit_command),
      row("connect", every_window, arguments(), connect_command),
      row("cancel_connect", every_window, arguments(), cancel_connect_command),
      row("disconnect", settings_caller, arguments(), disconnect_command),
  };
  return table;
}

}  // namespace

std::uint8_t caller_of(ports::WindowId window) {
  switch (window) {
    case ports::WindowId::popup:
      return popup_caller;
    case ports::WindowId::panel:
      return panel_caller;
    case ports::WindowId::settings:
      return settings_caller;
  }
  // A value outside the enumeration gets no bit, so it matches no command's callers.
  return 0;
}

std::span<const CommandRow> command_table() {
  return rows();
}

const CommandRow* find_command(std::string_view name) {
  // The first match wins, so a second row with the same name would not be reached.
  for (const CommandRow& command : rows()) {
    if (command.name == name) {
      return &command;
    }
  }
  return nullptr;
}

std::vector<std::string_view> caller_labels(std::uint8_t callers) {
  std::vector<std::string_view> labels;
  // The order of the labels comes from this sequence. For `accessibility` the bits are 1 | 4 = 5,
  // which gives the popup and settings labels.
  for (const ports::WindowId window : ports::every_window) {
    if ((callers & caller_of(window)) != 0) {
      labels.push_back(ports::window_label(window));
    }
  }
  return labels;
}

bool is_granted(ports::WindowId window, std::string_view name) {
  const CommandRow* command = find_command(name);
  return command != nullptr && (command->callers & caller_of(window)) != 0;
}

}  // namespace tobrin::commands
