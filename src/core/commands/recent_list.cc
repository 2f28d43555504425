/*
 * Builds new lists and leaves the ones passed in untouched. The limit applies to the list shared
 * by the users, before it is filtered, so one user may see fewer than five words.
 */
#include "core/commands/recent_list.h"

namespace tobrin::commands {

std::vector<settings::RecentWord> with_recent_word(std::span<const settings::RecentWord> list,
                                                   const settings::RecentWord& entry) {
  std::vector<settings::RecentWord> next{entry};
  for (const auto& old : list) {
    // `entry` already counts: with five old words and no match, four are kept and the fifth is
    // dropped.
    if (next.size() == recent_limit) {
      break;
    }
    const bool same_word = old.user_id == entry.user_id && old.notebook_id == entry.notebook_id &&
                           old.headword == entry.headword;
    if (old.id != entry.id && !same_word) {
      next.push_back(old);
    }
  }
  return next;
}

std::vector<settings::RecentWord> recent_words_of(std::span<const settings::RecentWord> list,
                                                  std::string_view user_id) {
  std::vector<settings::RecentWord> mine;
  for (const auto& word : list) {
    if (word.user_id == user_id) {
      mine.push_back(word);
    }
  }
  return mine;
}

}  // namespace tobrin::commands
