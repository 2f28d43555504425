// Test window for the selection-capture tests: a text view holding a known
// paragraph with a selection, and a password entry. Prints "ready <xid>"
// once its window has the focus, and with --keys every key press it gets.
//
//   selection_app [--text-file F] [--select START:END] [--focus text|password]
//                 [--password TEXT] [--class NAME] [--no-primary] [--keys]
//                 [--primary-text TEXT]
#include <gtk/gtk.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace {

struct Options {
  std::string text = "The quick brown fox jumps over the lazy dog.";
  int select_start = 4;
  int select_end = 9;
  std::string focus = "text";
  std::string password = "hunter2";
  std::string wm_class;
  bool primary = true;
  std::string primary_text;  // owned in PRIMARY without being selected
  bool keys = false;
};

GtkWidget* g_text_view = nullptr;
GtkWidget* g_password = nullptr;
bool g_announced = false;

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];                                        // NOLINT
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };  // NOLINT
    if (arg == "--text-file") {
      std::ifstream in(next(), std::ios::binary);
      std::stringstream buffer;
      buffer << in.rdbuf();
      options.text = buffer.str();
    } else if (arg == "--select") {
      const std::string range = next();
      const auto colon = range.find(':');
      options.select_start = std::stoi(range.substr(0, colon));
      options.select_end = std::stoi(range.substr(colon + 1));
    } else if (arg == "--focus") {
      options.focus = next();
    } else if (arg == "--password") {
      options.password = next();
    } else if (arg == "--class") {
      options.wm_class = next();
    } else if (arg == "--primary-text") {
      options.primary_text = next();
    } else if (arg == "--no-primary") {
      options.primary = false;
    } else if (arg == "--keys") {
      options.keys = true;
    }
  }
  return options;
}

gboolean on_key_press(GtkWidget* /*widget*/, GdkEventKey* event, gpointer /*data*/) {
  if (event->is_modifier != 0) {
    return FALSE;  // only chords are of interest
  }
  std::string mods;
  if ((event->state & GDK_CONTROL_MASK) != 0) {
    mods += "control+";
  }
  if ((event->state & GDK_SHIFT_MASK) != 0) {
    mods += "shift+";
  }
  const gchar* name = gdk_keyval_name(gdk_keyval_to_lower(event->keyval));
  std::printf("key %s%s\n", mods.c_str(), name != nullptr ? name : "?");
  std::fflush(stdout);
  return FALSE;
}

gboolean on_focus_in(GtkWidget* window, GdkEvent* /*event*/, gpointer /*data*/) {
  if (!g_announced) {
    g_announced = true;
    unsigned long xid = 0;
#ifdef GDK_WINDOWING_X11
    // 0 on a Wayland display
    GdkWindow* gdk_window = gtk_widget_get_window(window);
    if (GDK_IS_X11_WINDOW(gdk_window)) {
      xid = GDK_WINDOW_XID(gdk_window);
    }
#endif
    std::printf("ready %lu\n", xid);
    std::fflush(stdout);
  }
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  if (!options.wm_class.empty()) {
    g_set_prgname(options.wm_class.c_str());
    gdk_set_program_class(options.wm_class.c_str());
  }
  gtk_init(&argc, &argv);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Selection test");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_window_move(GTK_WINDOW(window), 100, 80);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), nullptr);
  if (options.keys) {
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), nullptr);
  }

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_container_add(GTK_CONTAINER(window), box);

  g_password = gtk_entry_new();
  gtk_entry_set_visibility(GTK_ENTRY(g_password), FALSE);
  gtk_entry_set_text(GTK_ENTRY(g_password), options.password.c_str());
  gtk_box_pack_start(GTK_BOX(box), g_password, FALSE, FALSE, 0);

  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  g_text_view = gtk_text_view_new();
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(g_text_view), GTK_WRAP_WORD_CHAR);
  gtk_container_add(GTK_CONTAINER(scroller), g_text_view);
  gtk_box_pack_start(GTK_BOX(box), scroller, TRUE, TRUE, 0);

  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(g_text_view));
  gtk_text_buffer_set_text(buffer, options.text.c_str(), static_cast<gint>(options.text.size()));

  gtk_widget_show_all(window);
  if (!options.primary) {
    // The view adds PRIMARY once it is realized.
    gtk_text_buffer_remove_selection_clipboard(
        buffer, gtk_widget_get_clipboard(g_text_view, GDK_SELECTION_PRIMARY));
  }
  if (options.focus == "password") {
    gtk_widget_grab_focus(g_password);
    gtk_editable_select_region(GTK_EDITABLE(g_password), 0, -1);
  } else {
    gtk_widget_grab_focus(g_text_view);
    // The entry selected its text when it had the first focus; that
    // selection would own PRIMARY.
    gtk_editable_select_region(GTK_EDITABLE(g_password), 0, 0);
    GtkTextIter start;
    GtkTextIter end;
    gtk_text_buffer_get_iter_at_offset(buffer, &start, options.select_start);
    gtk_text_buffer_get_iter_at_offset(buffer, &end, options.select_end);
    gtk_text_buffer_select_range(buffer, &start, &end);
    gtk_text_view_scroll_to_iter(GTK_TEXT_VIEW(g_text_view), &start, 0.0, FALSE, 0, 0);
  }
  if (!options.primary_text.empty()) {
    // What a browser leaves behind: PRIMARY still owned after deselecting.
    gtk_clipboard_set_text(gtk_widget_get_clipboard(g_text_view, GDK_SELECTION_PRIMARY),
                           options.primary_text.c_str(), -1);
  }
  gtk_window_present(GTK_WINDOW(window));
  gtk_main();
  return 0;
}
