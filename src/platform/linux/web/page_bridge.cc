/*
 * Carries calls from a page to the command surface and the answers back. The injected script turns
 * invoke(cmd, args) into a JSON string and posts it; on_message reads it and hands the command to
 * the surface with a callback around a PageReply. The command may answer at once or later from
 * another thread; PageReply brings both the answer and the release of its references to the main
 * thread. The answer travels as JSON text, which the script parses to resolve the page's promise.
 * attach_page_bridge connects the parts and has to run before the page loads.
 */
#include "platform/linux/web/page_bridge.h"

#include <memory>
#include <thread>
#include <utility>

#include "core/commands/page_message.h"
#include "core/commands/reply_once.h"
#include "core/util/rejection.h"
#include "core/util/thread_checker.h"
#include "platform/linux/web/webkit_ptr.h"

namespace tobrin::platform {
namespace {

constexpr const char* handler_name = "tobrin";

// The page's side of one call: the WebKit reply and its script context, held
// until the answer is sent on the main thread. reply_once() makes sure one
// answer is sent, "error" when the command dropped it.
class PageReply {
 public:
  PageReply(WebKitScriptMessageReply* reply, JSCContext* context, std::thread::id main_thread,
            const MainThreadPoster* post_to_main)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))),
        main_thread_(main_thread),
        post_to_main_(post_to_main) {}
  PageReply(const PageReply&) = delete;
  PageReply& operator=(const PageReply&) = delete;
  PageReply(PageReply&&) = delete;
  PageReply& operator=(PageReply&&) = delete;

  ~PageReply() {
    // Both references belong to the main thread's WebKit objects.
    auto release = [reply = reply_, context = context_] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    };
    // The last copy of the answer callback may go away on a worker thread. The posted job holds
    // copies of the pointers, as this object is gone when it runs.
    if (std::this_thread::get_id() == main_thread_) {
      release();
    } else {
      (*post_to_main_)(release);
    }
  }

  void deliver(commands::CommandResult result) {
    if (std::this_thread::get_id() == main_thread_) {
      send(reply_, context_, result);
      return;
    }
    // Extra references for the job: the PageReply may be destroyed, and its own references
    // released, before the job has run.
    webkit_script_message_reply_ref(reply_);
    g_object_ref(context_);
    (*post_to_main_)([reply = reply_, context = context_, result = std::move(result)] {
      send(reply, context, result);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

 private:
  static void send(WebKitScriptMessageReply* reply, JSCContext* context,
                   const commands::CommandResult& result) {
    // A refusal rejects the promise that the page's postMessage returned; the script then rethrows
    // its bare text, so the caller of invoke catches a string such as "error".
    if (!result) {
      webkit_script_message_reply_return_error_message(reply, result.error().c_str());
      return;
    }
    // The page parses the text; invalid UTF-8 from outside is replaced, not thrown.
    const std::string text =
        result->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    const ObjectPtr<JSCValue> value(jsc_value_new_string(context, text.c_str()));
    webkit_script_message_reply_return_value(reply, value.get());
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::thread::id main_thread_;
  const MainThreadPoster* post_to_main_;
};

struct BridgeState {
  std::string label;
  commands::CommandSurface* surface;
  const MainThreadPoster* post_to_main;
  std::thread::id main_thread;
  util::ThreadChecker main_thread_checker;
};

gboolean on_message(WebKitUserContentManager* /*manager*/, JSCValue* message,
                    WebKitScriptMessageReply* reply, gpointer data) {
  const auto* state = static_cast<const BridgeState*>(data);
  TOBRIN_DCHECK_ON_THREAD(state->main_thread_checker);
  auto page = std::make_shared<PageReply>(reply, jsc_value_get_context(message), state->main_thread,
                                          state->post_to_main);
  // The callback shares ownership of page, so the reply lives as long as a copy of the callback
  // does.
  const commands::CommandReply answer = commands::reply_once(
      [page](commands::CommandResult result) { page->deliver(std::move(result)); });
  std::optional<commands::PageMessage> request;
  if (jsc_value_is_string(message)) {
    const CharPtr text(jsc_value_to_string(message));
    request = commands::read_page_message(text.get());
  }
  if (!request || state->surface == nullptr) {
    answer(rejected(Rejection::error));
    return TRUE;
  }
  state->surface->invoke(state->label, request->command, request->args, answer);
  return TRUE;
}

// Quotes and escapes the text as JSON, which also reads as a JavaScript literal: a"b becomes
// "a\"b". The text must be valid UTF-8, since dump() throws otherwise.
std::string js_string_literal(std::string_view text) {
  return nlohmann::json(std::string(text)).dump();
}

}  // namespace

// The label goes in as a quoted literal, but page_ready_message as a bare property name, so it
// must be a valid identifier. If the tobrin handler is not registered when this runs, reading
// postMessage throws and window.__TOBRIN__ is not defined.
std::string page_bridge_script(std::string_view label) {
  // Captured at document start, before any page script can replace them.
  return R"JS((() => {
  "use strict";
  const channel = window.webkit.messageHandlers.tobrin;
  const post = channel.postMessage.bind(channel);
  const ready = window.webkit.messageHandlers.)JS" +
         std::string(page_ready_message) + R"JS(;
  // Module scripts run before DOMContentLoaded: the page listens by then.
  document.addEventListener("DOMContentLoaded", () => ready.postMessage(null), { once: true });
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const invoke = (cmd, args) => {
    let message;
    try {
      message = stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (failure) {
      return Promise.reject("error");
    }
    return post(message).then(
      (text) => parse(text),
      (failure) => {
        throw failure instanceof Error ? failure.message : String(failure);
      });
  };
  Object.defineProperty(window, "__TOBRIN__", {
    value: Object.freeze({ invoke, platform: "linux", label: )JS" +
         js_string_literal(label) + R"JS( }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
)JS";
}

// Used both at document start and on a page already shown; the function wrapper keeps root local,
// so repeated runs do not clash.
std::string color_scheme_script(std::string_view scheme) {
  // At document start the root element exists already, and the parser keeps
  // attributes it finds set.
  return "(() => { const root = document.documentElement; if (root) { root.dataset.colorScheme = " +
         js_string_literal(scheme) + "; } })();";
}

void attach_page_bridge(WebKitUserContentManager* manager, std::string_view label,
                        commands::CommandSurface* surface, const MainThreadPoster* post_to_main) {
  const std::string source = page_bridge_script(label);
  const GlibPtr<WebKitUserScript> script(
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(manager, script.get());

  // The reply form makes postMessage return a promise, which the script's invoke needs; the ready
  // message expects no answer and uses the plain form below.
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler_name,
                                                                         nullptr);
  webkit_user_content_manager_register_script_message_handler(manager, page_ready_message);
  // The calling thread's id is what each PageReply later takes for the main thread. The signal
  // connection owns the state and deletes it.
  auto* state =
      new BridgeState{std::string(label), surface, post_to_main, std::this_thread::get_id(), {}};
  g_signal_connect_data(
      manager, "script-message-with-reply-received::tobrin", G_CALLBACK(on_message), state,
      [](gpointer data, GClosure* /*closure*/) { delete static_cast<BridgeState*>(data); },
      GConnectFlags{});
}

}  // namespace tobrin::platform
