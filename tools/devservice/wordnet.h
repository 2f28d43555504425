// Cards from the WordNet database files (Debian's wordnet-base), read in
// place: the sorted index and exception files are searched by bisection and
// the data files read at the offsets the index gives.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mapped_file.h"

namespace tobrin::devservice {

class WordNet {
 public:
  // The database in `dir`, or null when its files are not all there.
  static std::unique_ptr<WordNet> open(const std::filesystem::path& dir);

  // A card for `word` (any inflected form WordNet's rules reduce to a
  // lemma), or nullopt when the database has no entry.
  std::optional<nlohmann::ordered_json> card_for(std::string_view word) const;

  // The most frequent lemma one edit away from `word`, for a word that has
  // no entry of its own.
  std::optional<std::string> spelling_correction(std::string_view word) const;

 private:
  enum Pos { noun, verb, adjective, adverb, pos_count };

  struct Files {
    MappedFile index;
    MappedFile data;
    MappedFile exceptions;
  };

  explicit WordNet(std::array<std::optional<Files>, pos_count> files, MappedFile counts);

  std::string_view index_line(Pos pos, std::string_view lemma) const;
  std::optional<std::string> base_form(Pos pos, std::string_view word) const;
  long usage_count(std::string_view lemma) const;

  std::array<std::optional<Files>, pos_count> files_;
  MappedFile counts_;
};

// "run", "New York": lower case, ASCII only, spaces as underscores; nullopt
// for text WordNet cannot hold.
std::optional<std::string> wordnet_lemma_form(std::string_view word);

// A CEFR-like level from how often the word was tagged in WordNet's corpus.
std::string level_from_usage(long count);

}  // namespace tobrin::devservice
