/*
 * Lets marked parts of a web page move the window that holds it. GTK handlers record the latest
 * primary-button press and clear it on release, while an injected script posts a message when a
 * press lands in a drag region. The message handler then starts the move from the recorded press.
 * The three signal handlers share one heap-allocated Press.
 */
#include "platform/linux/drag_region.h"

namespace tobrin::platform {
namespace {

// The script and the detail of the script-message-received signal spell out the same name, so all
// three must change together.
constexpr const char* handler_name = "tobrinDrag";

// The page answers a press after the web process saw it; by then the button
// may be up again (a click), and then nothing moves.
constexpr const char* drag_script = R"JS((() => {
  "use strict";
  const channel = window.webkit.messageHandlers.tobrinDrag;
  const post = channel.postMessage.bind(channel);
  window.addEventListener("mousedown", (event) => {
    const target = event.target;
    if (event.button !== 0 || !(target instanceof Element)) return;
    if (!target.closest("[data-drag-region]")) return;
    if (target.closest("button, a, input, select, textarea, [role=button]")) return;
    post("");
  }, true);
})();
)JS";

// Keeps what the move needs from the GTK event, since the page's message carries no button,
// position or time.
struct Press {
  WebKitWebView* view = nullptr;
  bool down = false;
  guint button = 0;
  double x_root = 0;
  double y_root = 0;
  guint32 time = 0;
};

gboolean on_press(GtkWidget* /*widget*/, GdkEventButton* event, gpointer data) {
  auto* press = static_cast<Press*>(data);
  // GDK reports a double click as an extra event of another type, which is ignored here.
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
    press->down = true;
    press->button = event->button;
    press->x_root = event->x_root;
    press->y_root = event->y_root;
    press->time = event->time;
  }
  return FALSE;  // the page gets the press as always
}

gboolean on_release(GtkWidget* /*widget*/, GdkEventButton* event, gpointer data) {
  if (event->button == GDK_BUTTON_PRIMARY) {
    static_cast<Press*>(data)->down = false;
  }
  return FALSE;
}

void on_drag_message(WebKitUserContentManager* /*manager*/, gpointer /*value*/, gpointer data) {
  auto* press = static_cast<Press*>(data);
  if (!press->down) {
    return;
  }
  // Clearing the flag also keeps a second message for the same press from starting another move.
  press->down = false;  // the window manager owns the pointer from here
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(press->view));
  if (GTK_IS_WINDOW(top)) {
    gtk_window_begin_move_drag(GTK_WINDOW(top), static_cast<gint>(press->button),
                               static_cast<gint>(press->x_root), static_cast<gint>(press->y_root),
                               press->time);
  }
}

}  // namespace

void attach_drag_region(WebKitUserContentManager* manager, WebKitWebView* view) {
  WebKitUserScript* script =
      webkit_user_script_new(drag_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  // The script looks this handler up as soon as a document starts, so it has to be registered
  // before the page loads.
  webkit_user_content_manager_register_script_message_handler(manager, handler_name);

  auto* press = new Press{.view = view};
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_press), press);
  g_signal_connect(view, "button-release-event", G_CALLBACK(on_release), press);
  // This connection owns the Press and deletes it when its closure is destroyed; the two view
  // handlers borrow the same pointer.
  g_signal_connect_data(
      manager, "script-message-received::tobrinDrag", G_CALLBACK(on_drag_message), press,
      [](gpointer data, GClosure* /*closure*/) { delete static_cast<Press*>(data); },
      GConnectFlags{});
}

}  // namespace tobrin::platform
