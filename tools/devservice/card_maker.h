// Where a card job's card comes from: WordNet when its files are installed,
// then the built-in table, then a spelling correction.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "wordnet.h"

namespace tobrin::devservice {

class CardMaker {
 public:
  // `wordnet_dir` empty: the built-in table only.
  explicit CardMaker(const std::filesystem::path& wordnet_dir);

  bool has_wordnet() const { return wordnet_ != nullptr; }

  // nullopt when no source knows the word.
  std::optional<nlohmann::ordered_json> card_for(std::string_view headword) const;

 private:
  std::optional<nlohmann::ordered_json> lookup(std::string_view word) const;

  std::unique_ptr<WordNet> wordnet_;
};

}  // namespace tobrin::devservice
