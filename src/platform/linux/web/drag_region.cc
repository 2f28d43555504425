/*
 * Lets a page start a window move that the native side then carries out. The view's button
 * handlers record the latest left press in a Press; the injected script posts a message when that
 * press hit a drag region; the message handler checks that the button is still down and grabs the
 * pointer. From then on the window's own motion and release handlers run the move. One Press,
 * allocated in attach_drag_region, is shared by these handlers.
 */
#include "platform/linux/web/drag_region.h"

#include "platform/linux/web/webkit_ptr.h"

namespace tobrin::platform {
namespace {

// The same name stands in drag_script and in the signal detail in attach_drag_region; the three
// must change together.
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

struct Press {
  WebKitWebView* view = nullptr;
  bool down = false;
  double x_root = 0;
  double y_root = 0;
  // While moving: the window's position at the press.
  bool moving = false;
  bool window_connected = false;
  gint window_x = 0;
  gint window_y = 0;
};

gboolean on_press(GtkWidget* /*widget*/, GdkEventButton* event, gpointer data) {
  auto* press = static_cast<Press*>(data);
  // A double click also brings GDK_2BUTTON_PRESS; the type check skips it, as the plain press
  // before it was already recorded.
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
    press->down = true;
    press->x_root = event->x_root;
    press->y_root = event->y_root;
  }
  return FALSE;  // the page gets the press as always
}

gboolean on_release(GtkWidget* /*widget*/, GdkEventButton* event, gpointer data) {
  if (event->button == GDK_BUTTON_PRIMARY) {
    static_cast<Press*>(data)->down = false;
  }
  return FALSE;
}

GtkWindow* toplevel(const Press& press) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(press.view));
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// The window follows the pointer under our own grab, so the move works the
// same under any window manager (or none).
gboolean on_motion(GtkWidget* /*widget*/, GdkEventMotion* event, gpointer data) {
  auto* press = static_cast<Press*>(data);
  if (press->moving) {
    if (GtkWindow* window = toplevel(*press)) {
      // Root coordinates stay fixed while the window moves under the pointer. With a press at x
      // 500 and the window at 100, a pointer at 530 gives 100 + 30 = 130.
      gtk_window_move(window, press->window_x + static_cast<gint>(event->x_root - press->x_root),
                      press->window_y + static_cast<gint>(event->y_root - press->y_root));
    }
  }
  return press->moving ? TRUE : FALSE;
}

// The grab sends the release here instead of to the view, so on_release does not see it and down
// must be cleared here too.
gboolean on_window_release(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  auto* press = static_cast<Press*>(data);
  if (!press->moving || event->button != GDK_BUTTON_PRIMARY) {
    return FALSE;
  }
  press->moving = false;
  press->down = false;
  gdk_seat_ungrab(gdk_display_get_default_seat(gtk_widget_get_display(widget)));
  return TRUE;
}

void on_drag_message(WebKitUserContentManager* /*manager*/, gpointer /*value*/, gpointer data) {
  auto* press = static_cast<Press*>(data);
  GtkWindow* window = toplevel(*press);
  // A second message during a move must not reread the window position, or the distance from the
  // press would be added twice.
  if (!press->down || press->moving || window == nullptr) {
    return;
  }
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window == nullptr) {
    return;
  }
  // Connected once per Press, or every further drag would add another pair of handlers.
  if (!press->window_connected) {
    // Under the grab the events go to the window, not to the page's view.
    gtk_widget_add_events(GTK_WIDGET(window), GDK_POINTER_MOTION_MASK | GDK_BUTTON_RELEASE_MASK);
    g_signal_connect(window, "motion-notify-event", G_CALLBACK(on_motion), press);
    g_signal_connect(window, "button-release-event", G_CALLBACK(on_window_release), press);
    press->window_connected = true;
  }
  // Pointer travel between press and grab is not lost: the first motion event measures from the
  // press, not from here.
  gtk_window_get_position(window, &press->window_x, &press->window_y);
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window)));
  if (gdk_seat_grab(seat, gdk_window, GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE, nullptr, nullptr,
                    nullptr, nullptr) == GDK_GRAB_SUCCESS) {
    press->moving = true;
  }
}

}  // namespace

void attach_drag_region(WebKitUserContentManager* manager, WebKitWebView* view) {
  const GlibPtr<WebKitUserScript> script(
      webkit_user_script_new(drag_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(manager, script.get());
  webkit_user_content_manager_register_script_message_handler(manager, handler_name);

  // The message handler owns press and frees it through its destroy notify; the two view handlers
  // only borrow it.
  auto* press = new Press{.view = view};
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_press), press);
  g_signal_connect(view, "button-release-event", G_CALLBACK(on_release), press);
  g_signal_connect_data(
      manager, "script-message-received::tobrinDrag", G_CALLBACK(on_drag_message), press,
      [](gpointer data, GClosure* /*closure*/) { delete static_cast<Press*>(data); },
      GConnectFlags{});
}

}  // namespace tobrin::platform
