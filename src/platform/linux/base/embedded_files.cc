/*
 * Finds compiled-in files by path and chooses a media type from the name's ending, each by a
 * linear scan where the first match wins.
 */
#include "platform/linux/base/embedded_files.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tobrin::platform {

std::optional<EmbeddedFile> find_embedded_file(EmbeddedFiles files, std::string_view path) {
  // The match is exact and case-sensitive, so "/assets/popup.js" does not find "assets/popup.js".
  const auto found = std::find_if(files.begin(), files.end(),
                                  [path](const EmbeddedFile& file) { return file.path == path; });
  if (found == files.end()) {
    return std::nullopt;
  }
  return *found;
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> types{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  for (const auto& [extension, type] : types) {
    // The dot belongs to the suffix: "a.mjs" does not end with ".js", so row order does not
    // matter.
    if (path.ends_with(extension)) {
      return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace tobrin::platform
