/*
 * Finds lines by prefix in sorted text by bisecting on byte offsets, so no line index has to be
 * built first. Both prefix searches start from lower_bound_line(), which moves each probe to the
 * next line start before comparing. Results are views into the given text, which must outlive
 * them.
 */
#include "sorted_lines.h"

namespace tobrin::devservice {
namespace {

// Start of the first line that begins at `position` or later.
std::size_t line_start_at_or_after(std::string_view file, std::size_t position) {
  if (position == 0) {
    return 0;
  }
  // Searching from position - 1 lets a line that begins exactly at position count: in
  // "ab\ncd\nef\n", 3 gives 3 and 4 gives 6.
  const std::size_t newline = file.find('\n', position - 1);
  return newline == std::string_view::npos ? file.size() : newline + 1;
}

std::string_view line_at(std::string_view file, std::size_t start) {
  const std::size_t end = file.find('\n', start);
  return file.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// Start of the first line not less than `key`; lines are compared whole, so
// every line that begins with `key` comes at or after it.
std::size_t lower_bound_line(std::string_view file, std::string_view key) {
  std::size_t low = 0;
  std::size_t high = file.size();
  while (low < high) {
    // For the key "cd" in "ab\ncd\nef\n" the probes are 4, 2, 1 and 0; only 0, on "ab", raises
    // low, to 1, and the next line start is 3.
    const std::size_t middle = low + (high - low) / 2;
    const std::size_t start = line_start_at_or_after(file, middle);
    if (start < file.size() && line_at(file, start) < key) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return line_start_at_or_after(file, low);
}

}  // namespace

std::string_view find_first_line_with_prefix(std::string_view file, std::string_view prefix) {
  const std::size_t start = lower_bound_line(file, prefix);
  if (start >= file.size()) {
    return {};
  }
  const std::string_view line = line_at(file, start);
  return line.starts_with(prefix) ? line : std::string_view{};
}

std::vector<std::string_view> find_lines_with_prefix(std::string_view file,
                                                     std::string_view prefix) {
  std::vector<std::string_view> lines;
  for (std::size_t start = lower_bound_line(file, prefix); start < file.size();) {
    const std::string_view line = line_at(file, start);
    if (!line.starts_with(prefix)) {
      break;
    }
    lines.push_back(line);
    // Without a final newline this lands one past the end, which the loop condition catches.
    start += line.size() + 1;
  }
  return lines;
}

std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t position = 0;
  while (position < line.size()) {
    const std::size_t end = line.find(' ', position);
    const std::size_t stop = end == std::string_view::npos ? line.size() : end;
    // Skips the empty field between two spaces: "a  b" gives "a" and "b".
    if (stop > position) {
      fields.push_back(line.substr(position, stop - position));
    }
    position = stop + 1;
  }
  return fields;
}

}  // namespace tobrin::devservice
