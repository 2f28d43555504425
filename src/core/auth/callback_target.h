// The request target of a browser request to the loopback listener, read as
// the URL "http://127.0.0.1" followed by the target.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tobrin::auth {

struct CallbackTarget {
  std::string path;                  // normalised (see normalize_path)
  std::optional<std::string> query;  // after "?", without the fragment
};

// nullopt when "http://127.0.0.1" + target is not a URL of that host: the
// target may only add a port (":" and digits up to 65535) before its path.
// As a browser's URL parser does, tabs and line breaks are dropped and "\"
// counts as "/" before the query; an empty path is "/".
std::optional<CallbackTarget> parse_callback_target(std::string_view target);

// Percent escapes of unreserved characters (letters, digits, "-", ".", "_",
// "~") decoded, other escapes written with upper-case digits, then the "."
// and ".." segments removed, as RFC 3986 section 6.2.2 does it.
std::string normalize_path(std::string_view path);

}  // namespace tobrin::auth
