#include "platform/linux/base/desktop_entries_gio.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <tuple>

#include "platform/linux/base/glib_ptr.h"

namespace tobrin::platform {
namespace {

namespace fs = std::filesystem;

std::string or_empty(const char* text) {
  return text == nullptr ? std::string() : text;
}

// GIO notices a changed folder through a file monitor, a moment after the
// change; a listing read within this time may not show it yet.
constexpr auto settling = std::chrono::seconds(2);

// Every folder and file under the applications folders GIO reads, with its
// time of change and size: an entry added, removed or edited changes it.
struct FoldersStamp {
  std::vector<std::tuple<std::string, fs::file_time_type, std::uintmax_t>> items;
  fs::file_time_type newest = fs::file_time_type::min();

  bool operator==(const FoldersStamp& other) const { return items == other.items; }
};

void stamp_item(const fs::path& path, FoldersStamp& stamp) {
  std::error_code error;
  const auto changed = fs::last_write_time(path, error);
  if (error) {
    return;
  }
  const std::uintmax_t size = fs::is_regular_file(path, error) ? fs::file_size(path, error) : 0;
  stamp.items.emplace_back(path.string(), changed, error ? 0 : size);
  stamp.newest = std::max(stamp.newest, changed);
}

FoldersStamp folders_stamp() {
  FoldersStamp stamp;
  std::vector<fs::path> roots{fs::path(g_get_user_data_dir()) / "applications"};
  for (const gchar* const* dir = g_get_system_data_dirs(); *dir != nullptr; ++dir) {  // NOLINT
    roots.push_back(fs::path(*dir) / "applications");
  }
  for (const fs::path& root : roots) {
    std::error_code error;
    if (!fs::is_directory(root, error)) {
      stamp.items.emplace_back(root.string(), fs::file_time_type{}, 0);
      continue;
    }
    stamp_item(root, stamp);
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
      stamp_item(it->path(), stamp);
    }
  }
  return stamp;
}

std::vector<platform::EntrySummary> read_desktop_entries() {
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

}  // namespace

std::vector<platform::EntrySummary> installed_desktop_entries() {
  // GIO parses every entry file at each listing (about 4 ms for 50 entries,
  // at every shortcut press): the listing is kept while no folder or file
  // under the applications folders changed.
  static std::mutex mutex;
  static std::optional<FoldersStamp> kept_stamp;
  static std::vector<platform::EntrySummary> kept;
  FoldersStamp stamp = folders_stamp();
  const std::lock_guard lock(mutex);
  if (kept_stamp && *kept_stamp == stamp) {
    return kept;
  }
  std::vector<platform::EntrySummary> entries = read_desktop_entries();
  if (fs::file_time_type::clock::now() - stamp.newest > settling) {
    kept_stamp = std::move(stamp);
    kept = entries;
  } else {
    kept_stamp.reset();
  }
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
