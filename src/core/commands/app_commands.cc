#include "core/commands/app_commands.h"

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "core/commands/account_commands.h"
#include "core/commands/arguments.h"
#include "core/commands/grants.h"
#include "core/commands/lookup_command.h"
#include "core/commands/settings_commands.h"
#include "core/commands/state_command.h"
#include "core/commands/window_commands.h"
#include "core/commands/word_commands.h"

namespace tobrin::commands {
namespace {

// Runs an asynchronous command on the runtime; the reply comes from the io
// thread. A command that throws, or is cancelled by the quit, answers "error".
void spawn_command(app::App& app, asio::awaitable<CommandResult> task, CommandReply reply) {
  app.activity.begin();
  app.tasks.spawn<CommandResult>(
      std::move(task), [&app, reply = std::move(reply)](runtime::TaskOutcome<CommandResult> done) {
        reply(done ? std::move(*done) : CommandResult(tl::unexpected(std::string("error"))));
        app.activity.end();
      });
}

// The first failed argument of a decoding, if any.
template <class... Args>
std::optional<std::string> first_error(const Args&... decoded) {
  std::optional<std::string> error;
  ((!error && !decoded ? (void)(error = decoded.error()) : (void)0), ...);
  return error;
}

}  // namespace

void AppCommands::invoke(std::string_view label, std::string_view name,
                         const nlohmann::ordered_json& args, CommandReply reply) {
  // Exactly one reply, also when a command that runs in the call throws.
  auto replied = std::make_shared<std::atomic<bool>>(false);
  CommandReply once = [replied, reply = std::move(reply)](CommandResult result) {
    if (!replied->exchange(true)) {
      reply(std::move(result));
    }
  };
  try {
    dispatch(label, name, args, once);
  } catch (const std::exception&) {
    once(tl::unexpected(std::string("error")));
  }
}

void AppCommands::dispatch(std::string_view label, std::string_view name,
                           const nlohmann::ordered_json& args, const CommandReply& reply) {
  if (!is_granted(label, name)) {
    reply(tl::unexpected("command " + std::string(name) + " not allowed for window " +
                         std::string(label)));
    return;
  }
  // Arguments are one object; anything else would read as "all absent" and
  // run the commands whose arguments may be left out.
  if (!args.is_object()) {
    reply(tl::unexpected(std::string("arguments must be an object")));
    return;
  }
  app::App& app = app_;

  if (name == "state") {
    spawn_command(app, state_command(app), reply);
  } else if (name == "lookup") {
    auto notebook = string_argument(args, "notebookId");
    auto headword = string_argument(args, "headword");
    auto hint = nullable_string_argument(args, "hint");
    if (auto error = first_error(notebook, headword, hint)) {
      reply(tl::unexpected(*error));
      return;
    }
    spawn_command(app, lookup_command(app, *notebook, *headword, *hint), reply);
  } else if (name == "add_word") {
    auto notebook = string_argument(args, "notebookId");
    auto word = value_argument(args, "word");
    if (auto error = first_error(notebook, word)) {
      reply(tl::unexpected(*error));
      return;
    }
    spawn_command(app, add_word_command(app, *notebook, *word), reply);
  } else if (name == "recent") {
    spawn_command(app, recent_command(app), reply);
  } else if (name == "panel_add") {
    auto text = string_argument(args, "text");
    reply(text ? panel_add_command(app, *text) : tl::unexpected(text.error()));
  } else if (name == "set_notebook") {
    auto notebook = string_argument(args, "notebookId");
    reply(notebook ? set_notebook_command(app, *notebook) : tl::unexpected(notebook.error()));
  } else if (name == "get_settings") {
    reply(get_settings_command(app));
  } else if (name == "set_shortcut") {
    auto shortcut = string_argument(args, "shortcut");
    reply(shortcut ? set_shortcut_command(app, *shortcut) : tl::unexpected(shortcut.error()));
  } else if (name == "answer_desktop_shortcut") {
    auto agreed = bool_argument(args, "agreed");
    reply(agreed ? answer_desktop_shortcut_command(app, *agreed) : tl::unexpected(agreed.error()));
  } else if (name == "set_start_on_login") {
    auto on = bool_argument(args, "on");
    reply(on ? set_start_on_login_command(app, *on) : tl::unexpected(on.error()));
  } else if (name == "app_info") {
    reply(app_info_command(app));
  } else if (name == "accessibility") {
    auto request = bool_argument(args, "request");
    reply(request ? accessibility_command(app, *request) : tl::unexpected(request.error()));
  } else if (name == "open_accessibility_settings") {
    reply(open_accessibility_settings_command(app));
  } else if (name == "open_settings") {
    reply(open_settings_command(app));
  } else if (name == "open_web") {
    auto word = nullable_string_argument(args, "wordId");
    reply(word ? open_web_command(app, *word) : tl::unexpected(word.error()));
  } else if (name == "hide_popup") {
    reply(hide_popup_command(app));
  } else if (name == "fit_popup") {
    auto height = number_argument(args, "height");
    reply(height ? fit_popup_command(app, *height) : tl::unexpected(height.error()));
  } else if (name == "hide_panel") {
    reply(hide_panel_command(app));
  } else if (name == "fit_panel") {
    auto height = number_argument(args, "height");
    reply(height ? fit_panel_command(app, *height) : tl::unexpected(height.error()));
  } else if (name == "quit") {
    reply(quit_command(app));
  } else if (name == "connect") {
    spawn_command(app, connect_command(app), reply);
  } else if (name == "cancel_connect") {
    reply(cancel_connect_command(app));
  } else if (name == "disconnect") {
    spawn_command(app, disconnect_command(app), reply);
  } else {
    reply(tl::unexpected("unknown command " + std::string(name)));
  }
}

}  // namespace tobrin::commands
