/*
 * Builds the GTK menu from a small table and sends every item's activation to one shared handler.
 * The handler is kept by pointer and read only when an item is chosen.
 */
#include "platform/linux/tray/tray_menu.h"

#include <array>
#include <utility>

namespace tobrin::platform {

ObjectPtr<GtkMenu> build_tray_menu(const MenuHandler* handler) {
  GtkWidget* menu = gtk_menu_new();
  // A reference of our own: the menu is attached to no widget that would keep it.
  ObjectPtr<GtkMenu> owned(GTK_MENU(g_object_ref_sink(menu)));
  static constexpr std::array<std::pair<const char*, const char*>, 3> items{{
      {"open", "Open Tobrin"},
      {"settings", "Settings\u2026"},
      {"quit", "Quit Tobrin"},
  }};
  for (const auto& [id, text] : items) {
    if (std::string_view(id) == "quit") {
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
    }
    GtkWidget* item = gtk_menu_item_new_with_label(text);
    // Stored without a copy or a destroy function, which works because the identifiers are string
    // literals. The callback reads the pointer back to learn which item was activated.
    g_object_set_data(G_OBJECT(item), "tobrin-item", const_cast<char*>(id));
    g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* activated, gpointer data) {
                       const auto* on_item = static_cast<const MenuHandler*>(data);
                       const auto* chosen = static_cast<const char*>(
                           g_object_get_data(G_OBJECT(activated), "tobrin-item"));
                       // Calling an empty std::function would throw, so without a handler the
                       // choice is dropped.
                       if (*on_item && chosen != nullptr) {
                         (*on_item)(chosen);
                       }
                     }),
                     const_cast<MenuHandler*>(handler));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_widget_show_all(menu);
  return owned;
}

}  // namespace tobrin::platform
