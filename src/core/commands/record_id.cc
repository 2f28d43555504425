/*
 * Tests the form of an identifier only, not whether the record exists; lower-case letters fail,
 * and so does an empty text, by its size.
 */
#include "core/commands/record_id.h"

#include <algorithm>

namespace tobrin::commands {

bool is_record_id(std::string_view text) {
  return text.size() == 26 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
         });
}

}  // namespace tobrin::commands
