/*
 * Splits a request target into a normalised path and a query that stays percent-encoded.
 * parse_callback_target cleans the text, finds where the path ends, and checks that nothing but a
 * port stands before it. normalize_path decodes escapes before it removes dot segments, so an
 * escaped dot counts as a dot: "/a/%2e%2e/callback" becomes "/a/../callback" and then "/callback".
 */
#include "core/auth/callback_target.h"

#include <algorithm>
#include <cctype>

namespace tobrin::auth {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Takes an unsigned char because std::isalnum is undefined for negative values.
bool is_unreserved(unsigned char c) {
  return std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~';
}

std::string decode_unreserved(std::string_view path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (std::size_t at = 0; at < path.size(); ++at) {
    // An escape needs two hex digits after the "%"; a cut-off "%4" or a malformed "%zz" is copied
    // as it stands.
    if (path[at] == '%' && at + 2 < path.size()) {
      const int high = hex_value(path[at + 1]);
      const int low = hex_value(path[at + 2]);
      if (high >= 0 && low >= 0) {
        const auto byte = static_cast<unsigned char>((high << 4) | low);
        // "%41" becomes "A", while "%2f" is only rewritten as "%2F", so an encoded slash does not
        // turn into a separator.
        if (is_unreserved(byte)) {
          out.push_back(static_cast<char>(byte));
        } else {
          out += {'%', hex[high], hex[low]};
        }
        // Together with the loop's own step this passes all three characters.
        at += 2;
        continue;
      }
    }
    out.push_back(path[at]);
  }
  return out;
}

// Drops the last segment and its "/" from `output`.
void drop_last_segment(std::string& output) {
  const auto slash = output.rfind('/');
  output.erase(slash == std::string::npos ? 0 : slash);
}

// RFC 3986 section 5.2.4.
std::string remove_dot_segments(std::string_view input) {
  std::string output;
  std::string_view in = input;
  while (!in.empty()) {
    // A relative start can come only from a direct call of normalize_path; parse_callback_target
    // passes paths that begin with "/".
    if (in.starts_with("../")) {
      in.remove_prefix(3);
    } else if (in.starts_with("./") || in.starts_with("/./")) {
      in.remove_prefix(2);  // "/./x" leaves "/x"
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../")) {
      // Keeps the second slash, so "/../x" goes on as "/x". At the root there is no segment to
      // drop and the output stays empty.
      in.remove_prefix(3);
      drop_last_segment(output);
    } else if (in == "/..") {
      in = "/";
      drop_last_segment(output);
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      // Searching from 1 skips the segment's own leading slash: "/a/b" yields "/a", then "/b".
      const auto next = in.find('/', 1);
      const auto length = next == std::string_view::npos ? in.size() : next;
      output.append(in.substr(0, length));
      in.remove_prefix(length);
    }
  }
  return output;
}

bool is_port(std::string_view text) {
  // An empty port is allowed, as in "http://127.0.0.1:/callback".
  unsigned long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
    value = value * 10 + static_cast<unsigned long>(c - '0');
    // Tested at each digit, so a long run of digits cannot overflow `value`.
    if (value > 65535) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string normalize_path(std::string_view path) {
  return remove_dot_segments(decode_unreserved(path));
}

std::optional<CallbackTarget> parse_callback_target(std::string_view target) {
  std::string url;
  url.reserve(target.size());
  for (const char c : target) {
    if (c != '\t' && c != '\r' && c != '\n') {
      url.push_back(c);
    }
  }
  while (!url.empty() && static_cast<unsigned char>(url.back()) <= 0x20) {
    url.pop_back();
  }

  const auto query_or_fragment = url.find_first_of("?#");
  const auto path_end = query_or_fragment == std::string::npos ? url.size() : query_or_fragment;
  for (std::size_t at = 0; at < path_end; ++at) {
    if (url[at] == '\\') {
      url[at] = '/';
    }
  }

  // The minimum covers a target without a slash and one whose first slash is in the query: in
  // "?a/b" the slash is at 2 but the path ends at 0, so the path is empty.
  const auto path_start = std::min(url.find('/'), path_end);
  const std::string_view authority_rest = std::string_view(url).substr(0, path_start);
  if (!authority_rest.empty() &&
      (authority_rest.front() != ':' || !is_port(authority_rest.substr(1)))) {
    return std::nullopt;
  }

  CallbackTarget parsed;
  const std::string_view raw_path = std::string_view(url).substr(path_start, path_end - path_start);
  parsed.path = raw_path.empty() ? "/" : normalize_path(raw_path);
  // A "?" after a "#" belongs to the fragment and starts no query. "/callback?" gives an empty
  // query, "/callback" none.
  if (query_or_fragment != std::string::npos && url[query_or_fragment] == '?') {
    const auto fragment = url.find('#', query_or_fragment);
    const auto query_end = fragment == std::string::npos ? url.size() : fragment;
    parsed.query = url.substr(query_or_fragment + 1, query_end - query_or_fragment - 1);
  }
  return parsed;
}

}  // namespace tobrin::auth
