// Binary search in a text file whose lines are sorted byte by byte, as the
// WordNet index, exception and count files are.
#pragma once

#include <string_view>
#include <vector>

namespace tobrin::devservice {

// The first line that begins with `prefix`, without its line end, or an
// empty view when no line does.
std::string_view find_first_line_with_prefix(std::string_view file, std::string_view prefix);

// Every line that begins with `prefix`, in file order.
std::vector<std::string_view> find_lines_with_prefix(std::string_view file,
                                                     std::string_view prefix);

// Fields of a line separated by single spaces (empty fields skipped).
std::vector<std::string_view> split_fields(std::string_view line);

}  // namespace tobrin::devservice
