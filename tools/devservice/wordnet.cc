/*
 * Builds word cards and spelling suggestions from a WordNet database directory. WordNet::open maps
 * the files of all four parts of speech, and later lookups read those mapped texts directly.
 * card_for normalises the word, finds a base form per part of speech, picks the strongest index
 * entry and follows its byte offsets into the data file, where each line becomes one meaning.
 * spelling_correction instead tries near variants of a word against the same index files and ranks
 * them by usage count.
 */
#include "wordnet.h"

#include <charconv>
#include <span>
#include <utility>
#include <vector>

#include "core/text/captured_text.h"
#include "sorted_lines.h"

namespace tobrin::devservice {
namespace {

using Json = nlohmann::ordered_json;

// Both arrays are indexed by the numeric value of Pos, as are files_ and the cases in rules_for,
// so the order noun, verb, adjective, adverb must stay the same in all of them.
constexpr std::array<std::string_view, 4> file_suffix = {"noun", "verb", "adj", "adv"};
constexpr std::array<std::string_view, 4> pos_name = {"noun", "verb", "adjective", "adverb"};
constexpr std::size_t max_meanings = 4;

// One rewrite: cut `ending` off the word and append `replacement`. {"ies", "y"} turns "berries"
// into "berry".
struct Suffix {
  std::string_view ending;
  std::string_view replacement;
};

// WordNet's detachment rules (morphy), by part of speech.
constexpr Suffix noun_rules[] = {{"s", ""},      {"ses", "s"},   {"xes", "x"},   {"zes", "z"},
                                 {"ches", "ch"}, {"shes", "sh"}, {"men", "man"}, {"ies", "y"}};
// Order counts, because base_form takes the first result found in the index. For "hoping" the rule
// with "e" comes first, so "hope" is found before "hop".
constexpr Suffix verb_rules[] = {{"s", ""},   {"ies", "y"}, {"es", "e"},  {"es", ""},
                                 {"ed", "e"}, {"ed", ""},   {"ing", "e"}, {"ing", ""}};
constexpr Suffix adjective_rules[] = {{"er", ""}, {"est", ""}, {"er", "e"}, {"est", "e"}};

std::span<const Suffix> rules_for(int pos) {
  switch (pos) {
    case 0:
      return noun_rules;
    case 1:
      return verb_rules;
    case 2:
      return adjective_rules;
    default:
      // Adverbs have no rules, so base_form finds them only as they stand or through the exception
      // list.
      return {};
  }
}

// Succeeds only if the whole text is a number that fits a long: "12a" in base 10, empty text and
// overflow all give nullopt. In base 16, "0a" gives 10.
std::optional<long> parse_number(std::string_view text, int base = 10) {
  long value = 0;
  const auto* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value, base);
  if (error != std::errc{} || ptr != end) {
    return std::nullopt;
  }
  return value;
}

// Turns the database spelling into display text: "ice_cream" becomes "ice cream", and "galore(ip)"
// becomes "galore".
std::string readable_word(std::string_view lemma) {
  std::string word(lemma);
  // Adjective markers such as "(a)" and "(ip)".
  if (const auto paren = word.find('('); paren != std::string::npos) {
    word.erase(paren);
  }
  for (char& c : word) {
    if (c == '_') {
      c = ' ';
    }
  }
  return word;
}

struct Gloss {
  std::string definition;
  std::vector<std::string> examples;
};

// "definition; more; \"example one\"; \"example two\"".
Gloss parse_gloss(std::string_view text) {
  Gloss gloss;
  std::size_t position = 0;
  // Each round skips separators, then takes one quoted example or one piece of definition. From `a
  // dog; small; "it barked"` come the definition "a dog; small" and the example "it barked".
  while (position < text.size()) {
    while (position < text.size() && (text[position] == ' ' || text[position] == ';')) {
      ++position;
    }
    if (position >= text.size()) {
      break;
    }
    if (text[position] == '"') {
      const std::size_t close = text.find('"', position + 1);
      // A quote that is never closed runs to the end of the text. The position then lands one past
      // the size, which ends the loop.
      const std::size_t stop = close == std::string_view::npos ? text.size() : close;
      gloss.examples.emplace_back(text.substr(position + 1, stop - position - 1));
      position = stop + 1;
      continue;
    }
    std::size_t stop = text.find(';', position);
    const std::size_t quote = text.find('"', position);
    // npos is the largest size_t, so this holds only when a quote was found and comes before any
    // semicolon.
    if (quote < stop) {
      stop = quote;
    }
    if (stop == std::string_view::npos) {
      stop = text.size();
    }
    const auto part = text::trim_white_space(text.substr(position, stop - position));
    if (!part.empty()) {
      if (!gloss.definition.empty()) {
        gloss.definition += "; ";
      }
      gloss.definition += part;
    }
    // Stays on the delimiter instead of passing it, so that the next round still sees an opening
    // quote. The loop moves on all the same, because a piece starts at a character that is no
    // delimiter.
    position = stop;
  }
  return gloss;
}

// Reads one line of a data file: fields before the bar, gloss after it. Returns nullopt if the bar
// or any announced field is missing. The keys of the result are those append_meanings reads for
// the word page.
std::optional<Json> meaning_from_data_line(std::string_view line, std::string_view lemma) {
  const std::size_t bar = line.find(" | ");
  if (bar == std::string_view::npos) {
    return std::nullopt;
  }
  const auto fields = split_fields(line.substr(0, bar));
  if (fields.size() < 4) {
    return std::nullopt;
  }
  // The word count is hexadecimal, unlike the counts in the index files. Words and their ids
  // alternate from field 4 on, so a count of "02" puts words in fields 4 and 6 and needs 8 fields.
  const auto word_count = parse_number(fields[3], 16);
  if (!word_count || fields.size() < 4 + 2 * static_cast<std::size_t>(*word_count)) {
    return std::nullopt;
  }
  std::string synonyms;
  for (long i = 0; i < *word_count; ++i) {
    const std::string word = readable_word(fields[4 + 2 * static_cast<std::size_t>(i)]);
    // Both sides are compared in readable form, so a marker such as "(a)" does not make the
    // looked-up word its own synonym.
    if (word == readable_word(lemma)) {
      continue;
    }
    if (!synonyms.empty()) {
      synonyms += ", ";
    }
    synonyms += word;
  }
  Gloss gloss = parse_gloss(text::trim_white_space(line.substr(bar + 3)));
  Json meaning = {{"meaning", gloss.definition}};
  if (!synonyms.empty()) {
    meaning["gloss"] = "Also: " + synonyms;
  }
  Json examples = Json::array();
  for (auto& sentence : gloss.examples) {
    examples.push_back({{"sentence", std::move(sentence)}});
  }
  meaning["examples"] = std::move(examples);
  return meaning;
}

}  // namespace

// Gives the spelling used as key in the files: " Ice  Cream" becomes "ice_cream", with a run of
// spaces making one underscore. Blank text, control characters and bytes outside ASCII give
// nullopt.
std::optional<std::string> wordnet_lemma_form(std::string_view word) {
  const std::string_view trimmed = text::trim_white_space(word);
  if (trimmed.empty()) {
    return std::nullopt;
  }
  std::string lemma;
  for (const char c : trimmed) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || byte < 0x20) {
      return std::nullopt;
    }
    if (c == ' ') {
      if (!lemma.empty() && lemma.back() != '_') {
        lemma.push_back('_');
      }
      continue;
    }
    // Lower-cased by hand for A to Z only, so the locale has no influence.
    lemma.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return lemma;
}

// The limits are tested from the top and are inclusive: 60 gives "A2", 59 gives "B1". A lemma with
// no recorded use is "C2".
std::string level_from_usage(long count) {
  if (count >= 200) return "A1";
  if (count >= 60) return "A2";
  if (count >= 20) return "B1";
  if (count >= 6) return "B2";
  if (count >= 1) return "C1";
  return "C2";
}

WordNet::WordNet(std::array<std::optional<Files>, pos_count> files, MappedFile counts)
    : files_(std::move(files)), counts_(std::move(counts)) {}

std::unique_ptr<WordNet> WordNet::open(const std::filesystem::path& dir) {
  std::array<std::optional<Files>, pos_count> files;
  for (std::size_t pos = 0; pos < pos_count; ++pos) {
    const std::string suffix(file_suffix[pos]);
    auto index = MappedFile::open(dir / ("index." + suffix));
    auto data = MappedFile::open(dir / ("data." + suffix));
    auto exceptions = MappedFile::open(dir / (suffix + ".exc"));
    // Index and data are required for all four parts of speech, and one missing file makes open
    // return null. Other methods rely on this when they dereference files_[pos] unchecked. An
    // exception list may be missing and is then treated as empty.
    if (!index || !data) {
      return nullptr;
    }
    files[pos] = Files{std::move(*index), std::move(*data),
                       exceptions ? std::move(*exceptions) : MappedFile::empty()};
  }
  // Also optional. Without it usage_count is 0 for every lemma, so all cards get level "C2" and
  // spelling_correction suggests nothing.
  auto counts = MappedFile::open(dir / "cntlist.rev");
  return std::unique_ptr<WordNet>(
      new WordNet(std::move(files), counts ? std::move(*counts) : MappedFile::empty()));
}

std::string_view WordNet::index_line(Pos pos, std::string_view lemma) const {
  // The added space makes the whole lemma match, so "dog" does not find "dogma". An empty result
  // means there is no entry.
  return find_first_line_with_prefix(files_[pos]->index.text(), std::string(lemma) + ' ');
}

// Tries the word itself, then the exception list, then the suffix rules. Each candidate must have
// an index entry, so a result can always be passed back to index_line.
std::optional<std::string> WordNet::base_form(Pos pos, std::string_view word) const {
  if (!index_line(pos, word).empty()) {
    return std::string(word);
  }
  const auto exception =
      find_first_line_with_prefix(files_[pos]->exceptions.text(), std::string(word) + ' ');
  if (!exception.empty()) {
    const auto fields = split_fields(exception);
    // Field 0 is the inflected form itself and the base forms follow, as in "mice mouse", so the
    // search starts at 1.
    for (std::size_t i = 1; i < fields.size(); ++i) {
      if (!index_line(pos, fields[i]).empty()) {
        return std::string(fields[i]);
      }
    }
  }
  for (const auto& rule : rules_for(pos)) {
    // The strict comparison keeps at least one letter of the word, so "s" alone is not cut down to
    // nothing.
    if (word.size() > rule.ending.size() && word.ends_with(rule.ending)) {
      std::string candidate(word.substr(0, word.size() - rule.ending.size()));
      candidate += rule.replacement;
      if (!index_line(pos, candidate).empty()) {
        return candidate;
      }
    }
  }
  return std::nullopt;
}

long WordNet::usage_count(std::string_view lemma) const {
  long total = 0;
  // Keys in this file have the form lemma, "%", sense. The "%" ends the lemma just as the space
  // does in index_line, and the sum runs over all senses in all parts of speech.
  for (const auto line : find_lines_with_prefix(counts_.text(), std::string(lemma) + '%')) {
    const auto fields = split_fields(line);
    if (fields.size() >= 3) {
      total += parse_number(fields[2]).value_or(0);
    }
  }
  return total;
}

std::optional<nlohmann::ordered_json> WordNet::card_for(std::string_view word) const {
  const auto form = wordnet_lemma_form(word);
  if (!form) {
    return std::nullopt;
  }
  // The part of speech whose entry has the most tagged senses leads.
  std::optional<std::pair<Pos, std::string>> best;
  // Starts below zero so that an entry with no tagged senses can still win. As only a higher count
  // replaces the best, ties go to the earlier part of speech, nouns first.
  long best_tagged = -1;
  for (int p = 0; p < pos_count; ++p) {
    const auto pos = static_cast<Pos>(p);
    const auto lemma = base_form(pos, *form);
    if (!lemma) {
      continue;
    }
    const auto fields = split_fields(index_line(pos, *lemma));
    if (fields.size() < 4) {
      continue;
    }
    const auto pointer_count = parse_number(fields[3]).value_or(0);
    // The pointer symbols start at field 4 and vary in number. After them come the sense count,
    // the tagged count and the offsets: with 3 pointers the tagged count is field 8 and the first
    // offset field 9.
    const std::size_t tagged_at = 4 + static_cast<std::size_t>(pointer_count) + 1;
    const long tagged = tagged_at < fields.size() ? parse_number(fields[tagged_at]).value_or(0) : 0;
    if (tagged > best_tagged) {
      best_tagged = tagged;
      best = {pos, *lemma};
    }
  }
  if (!best) {
    return std::nullopt;
  }
  const auto [pos, lemma] = *best;
  const auto fields = split_fields(index_line(pos, lemma));
  const auto synset_count = parse_number(fields[2]).value_or(0);
  const auto pointer_count = parse_number(fields[3]).value_or(0);
  const std::size_t first_offset = 4 + static_cast<std::size_t>(pointer_count) + 2;
  Json meanings = Json::array();
  // Bounded by the announced count, the fields really present and max_meanings. Offsets that lead
  // to no meaning are skipped without using up one of the four places.
  for (std::size_t i = 0; i < static_cast<std::size_t>(synset_count) &&
                          first_offset + i < fields.size() && meanings.size() < max_meanings;
       ++i) {
    const auto offset = parse_number(fields[first_offset + i]);
    const std::string_view data = files_[pos]->data.text();
    if (!offset || *offset < 0 || static_cast<std::size_t>(*offset) >= data.size()) {
      continue;
    }
    const std::size_t start = static_cast<std::size_t>(*offset);
    // On a last line without a newline this is npos, and substr then cuts the length to what is
    // left.
    const std::size_t end = data.find('\n', start);
    if (auto meaning = meaning_from_data_line(data.substr(start, end - start), lemma)) {
      meanings.push_back(std::move(*meaning));
    }
  }
  if (meanings.empty()) {
    return std::nullopt;
  }
  // Only the displayed lemma is made readable. usage_count needs the underscore form, because that
  // is what the keys in its file use.
  Json card = {{"lemma", readable_word(lemma)},
               {"pos", pos_name[pos]},
               {"level", level_from_usage(usage_count(lemma))},
               {"meanings", std::move(meanings)},
               {"category", "general"},
               {"dictionary", "wordnet"}};
  return card;
}

std::optional<std::string> WordNet::spelling_correction(std::string_view word) const {
  const auto form = wordnet_lemma_form(word);
  // Words under four letters have too many neighbours one edit away. Anything but a to z,
  // including the underscore of a phrase, is refused as well.
  if (!form || form->size() < 4 ||
      form->find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos) {
    return std::nullopt;
  }
  const std::string& w = *form;
  std::vector<std::string> candidates;
  // Deletions and swaps of neighbours come first, insertions and replacements after. A word of n
  // letters gives at most 53n + 25 candidates, so 237 for four letters. Duplicates do no harm,
  // since an equal count does not replace the best.
  for (std::size_t i = 0; i < w.size(); ++i) {
    candidates.push_back(w.substr(0, i) + w.substr(i + 1));
    if (i + 1 < w.size()) {
      std::string swapped = w;
      std::swap(swapped[i], swapped[i + 1]);
      candidates.push_back(std::move(swapped));
    }
  }
  // Runs one past the last letter so that a letter can also be added at the end; replacing needs
  // an existing letter, hence the extra test below.
  for (std::size_t i = 0; i <= w.size(); ++i) {
    for (char c = 'a'; c <= 'z'; ++c) {
      candidates.push_back(w.substr(0, i) + c + w.substr(i));
      if (i < w.size() && w[i] != c) {
        std::string replaced = w;
        replaced[i] = c;
        candidates.push_back(std::move(replaced));
      }
    }
  }
  std::optional<std::string> best;
  long best_count = -1;
  for (const auto& candidate : candidates) {
    bool known = false;
    for (int p = 0; p < pos_count && !known; ++p) {
      // Looks up the candidate as it stands, without base_form, so only lemmas are suggested and
      // not inflected forms.
      known = !index_line(static_cast<Pos>(p), candidate).empty();
    }
    if (!known) {
      continue;
    }
    // A lemma never seen in the tagged corpus is too rare to be what a
    // misspelling meant.
    const long count = usage_count(candidate);
    if (count > 0 && count > best_count) {
      best_count = count;
      best = candidate;
    }
  }
  return best;
}

}  // namespace tobrin::devservice
