/*
 * Looks a word up in WordNet, then in the built-in table, and only then tries WordNet's spelling
 * correction, so a built-in card for the word as typed wins over a corrected one.
 */
#include "card_maker.h"

#include "builtin_cards.h"

namespace tobrin::devservice {

CardMaker::CardMaker(const std::filesystem::path& wordnet_dir) {
  if (!wordnet_dir.empty()) {
    wordnet_ = WordNet::open(wordnet_dir);
  }
}

std::optional<nlohmann::ordered_json> CardMaker::lookup(std::string_view word) const {
  if (wordnet_) {
    if (auto card = wordnet_->card_for(word)) {
      return card;
    }
  }
  return builtin_card_for(word);
}

std::optional<nlohmann::ordered_json> CardMaker::card_for(std::string_view headword) const {
  if (auto card = lookup(headword)) {
    return card;
  }
  if (!wordnet_) {
    return std::nullopt;
  }
  const auto correction = wordnet_->spelling_correction(headword);
  if (!correction) {
    return std::nullopt;
  }
  // Asks WordNet directly, so a corrected word is neither sought in the built-in table nor
  // corrected again.
  auto card = wordnet_->card_for(*correction);
  if (card) {
    (*card)["correction"] = *correction;
  }
  return card;
}

}  // namespace tobrin::devservice
