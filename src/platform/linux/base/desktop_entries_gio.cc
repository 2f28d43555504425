#include "platform/linux/base/desktop_entries_gio.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "platform/linux/base/glib_ptr.h"

namespace tobrin::platform {
namespace {

std::string or_empty(const char* text) {
  return text == nullptr ? std::string() : text;
}

}  // namespace

std::vector<platform::EntrySummary> installed_desktop_entries() {
  std::vector<platform::EntrySummary> entries;
  GList* all = g_app_info_get_all();
  for (GList* item = all; item != nullptr; item = item->next) {
    auto* info = static_cast<GAppInfo*>(item->data);
    if (!G_IS_DESKTOP_APP_INFO(info)) {
      continue;
    }
    auto* desktop_info = G_DESKTOP_APP_INFO(info);
    entries.push_back(
        {.id = or_empty(g_app_info_get_id(info)),
         .startup_wm_class = or_empty(g_desktop_app_info_get_startup_wm_class(desktop_info)),
         .executable = or_empty(g_app_info_get_executable(info)),
         .shown_in_menus = !g_desktop_app_info_get_nodisplay(desktop_info)});
  }
  g_list_free_full(all, g_object_unref);
  return entries;
}

std::optional<std::string> desktop_entry_name(const std::string& id) {
  const ObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new(id.c_str()));
  if (!info) {
    return std::nullopt;
  }
  // GIO picks the Name[locale] key that fits the user's language, and says
  // "Unnamed" for an entry without one.
  std::string name = g_desktop_app_info_has_key(info.get(), "Name") != FALSE
                         ? or_empty(g_app_info_get_name(G_APP_INFO(info.get())))
                         : std::string();
  if (name.empty()) {
    return std::nullopt;
  }
  return name;
}

}  // namespace tobrin::platform
