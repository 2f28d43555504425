/*
 * Finds the installed entry for a window by trying rules from the most to the least telling, and
 * stops at the first rule with a fit. match_desktop_entry runs each rule as a predicate through
 * best_fit, which settles ties, and small helpers cut ids and paths down to the part compared.
 * wayland_window_identity prepares the same input from a single app id. Nothing is kept between
 * calls.
 */
#include "platform/linux/rules/desktop_entry_match.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "core/text/ascii_case.h"

namespace tobrin::platform {
namespace {

constexpr std::string_view entry_suffix = ".desktop";

// Programs that run someone else's code: their name says nothing about the
// application (a Python tool's process is "python3").
constexpr std::array<std::string_view, 17> runner_programs = {
    "env",  "sh",   "bash",   "dash", "python", "python2", "python3", "perl",   "ruby",
    "java", "node", "nodejs", "gjs",  "mono",   "wine",    "bwrap",   "flatpak"};

std::string_view file_name(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view without_suffix(std::string_view id) {
  return id.ends_with(entry_suffix) ? id.substr(0, id.size() - entry_suffix.size()) : id;
}

// "org.gnome.Evince.desktop" -> "Evince"
std::string_view last_id_part(std::string_view id) {
  const std::string_view stem = without_suffix(id);
  const auto dot = stem.rfind('.');
  return dot == std::string_view::npos ? stem : stem.substr(dot + 1);
}

// Compares the lower-cased file name, so /usr/bin/python3.11 is caught by its prefix although the
// list lacks it.
bool is_runner(std::string_view program) {
  const std::string name = text::ascii_lowered(file_name(program));
  if (std::find(runner_programs.begin(), runner_programs.end(), name) != runner_programs.end()) {
    return true;
  }
  // python3.11, perl5.36 and the like
  return name.starts_with("python") || name.starts_with("perl");
}

// The fitting entry shown in menus, else the first fitting one.
template <typename Fits>
const EntrySummary* best_fit(std::span<const EntrySummary> entries, Fits fits) {
  // Points into entries, so the result lasts only as long as they do; null when none fits.
  const EntrySummary* first = nullptr;
  for (const EntrySummary& entry : entries) {
    if (!fits(entry)) {
      continue;
    }
    if (entry.shown_in_menus) {
      return &entry;
    }
    if (first == nullptr) {
      first = &entry;
    }
  }
  return first;
}

// Entry ids a window class or instance is commonly installed under.
std::vector<std::string> ids_named_after(std::string_view name) {
  // "Foo Bar" gives Foo Bar.desktop, foo bar.desktop and foo-bar.desktop in that order; "foot"
  // gives one id, as duplicates are dropped.
  std::string dashed = text::ascii_lowered(name);
  std::replace(dashed.begin(), dashed.end(), ' ', '-');
  std::vector<std::string> ids;
  for (const std::string& stem : {std::string(name), text::ascii_lowered(name), dashed}) {
    std::string id = stem + std::string(entry_suffix);
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
      ids.push_back(std::move(id));
    }
  }
  return ids;
}

}  // namespace

WindowIdentity wayland_window_identity(std::string_view app_id) {
  // The one id fills all three name fields so that every rule by name can use it; with no
  // executable the last rule never applies.
  const std::string id(without_suffix(app_id));
  return {.application_id = id, .wm_instance = id, .wm_class = id, .executable = {}};
}

std::optional<std::string> match_desktop_entry(const WindowIdentity& window,
                                               std::span<const EntrySummary> entries) {
  const auto found = [](const EntrySummary* entry) -> std::optional<std::string> {
    if (entry == nullptr) {
      return std::nullopt;
    }
    return entry->id;
  };

  if (!window.application_id.empty()) {
    const std::string id = window.application_id + std::string(entry_suffix);
    if (const auto* entry = best_fit(entries, [&](const auto& e) { return e.id == id; })) {
      return found(entry);
    }
  }

  std::vector<std::string_view> names;
  for (std::string_view name :
       {std::string_view(window.wm_instance), std::string_view(window.wm_class)}) {
    if (!name.empty()) {
      names.push_back(name);
    }
  }

  // Exactness is the outer loop: a class that matches exactly beats an instance that matches only
  // when case is ignored.
  for (const bool exact : {true, false}) {
    for (std::string_view name : names) {
      const auto* entry = best_fit(entries, [&](const EntrySummary& e) {
        return !e.startup_wm_class.empty() &&
               (exact ? e.startup_wm_class == name
                      : text::equal_ignoring_ascii_case(e.startup_wm_class, name));
      });
      if (entry != nullptr) {
        return found(entry);
      }
    }
  }

  for (std::string_view name : names) {
    for (const std::string& id : ids_named_after(name)) {
      if (const auto* entry = best_fit(entries, [&](const auto& e) { return e.id == id; })) {
        return found(entry);
      }
    }
  }
  for (std::string_view name : names) {
    const auto* entry = best_fit(entries, [&](const EntrySummary& e) {
      // The dot is required because last_id_part returns an undotted stem whole. Evince and evince
      // both fit org.gnome.Evince.desktop; an id such as evince.desktop is left to the rule above.
      return without_suffix(e.id).find('.') != std::string_view::npos &&
             text::equal_ignoring_ascii_case(last_id_part(e.id), name);
    });
    if (entry != nullptr) {
      return found(entry);
    }
  }

  const std::string_view program = file_name(window.executable);
  // A script's window would otherwise go to whichever entry starts the same interpreter. File
  // names are compared, so /usr/bin/foot fits an Exec of foot.
  if (!program.empty() && !is_runner(program)) {
    return found(best_fit(entries, [&](const EntrySummary& e) {
      return !e.executable.empty() && file_name(e.executable) == program;
    }));
  }
  return std::nullopt;
}

}  // namespace tobrin::platform
