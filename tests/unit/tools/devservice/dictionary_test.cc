// The pieces under the cards and the duplicate check: bisection in sorted
// files, WordNet's gloss and morphology, case folding.
#include <gtest/gtest.h>

#include "builtin_cards.h"
#include "case_fold.h"
#include "sorted_lines.h"
#include "wordnet.h"

namespace tobrin::devservice {
namespace {

// The prefixes end in a space, so "run " picks out the word itself and not run_away or runner,
// which share its first three letters.
TEST(SortedLines, FindsLinesByPrefix) {
  // Bisection needs the lines in byte order. The licence lines start with spaces, which sort
  // before letters, and '_' sorts before 'n', so run_away precedes runner.
  const std::string file =
      "  1 licence text\n  2 more\nant n 1\nrun n 2\nrun v 3\nrun_away v 4\nrunner n 5\n";
  EXPECT_EQ(find_first_line_with_prefix(file, "run "), "run n 2");
  EXPECT_EQ(find_first_line_with_prefix(file, "ant "), "ant n 1");
  EXPECT_EQ(find_first_line_with_prefix(file, "runner "), "runner n 5");
  EXPECT_EQ(find_first_line_with_prefix(file, "zebra "), "");
  EXPECT_EQ(find_first_line_with_prefix(file, "aardvark "), "");
  EXPECT_EQ(find_lines_with_prefix(file, "run ").size(), 2U);
  EXPECT_EQ(find_first_line_with_prefix("", "run "), "");
  // A last line with no newline after it must still be found.
  EXPECT_EQ(find_first_line_with_prefix("run n 1", "run "), "run n 1");
}

TEST(CaseFold, FoldsTheScriptsWithCase) {
  // Keys are trimmed as well as folded, and U+3000 counts as a space. Full-width capitals fold to
  // full-width small letters, not to ASCII, and scripts without case come back unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"  Apple ", "apple"}, {"СЛОВО", "слово"},
      {"Ёлка", "ёлка"},      {"ΣΟΦΊΑ", "σοφία"},
      {"ÉCOLE", "école"},    {"Łódź", "łódź"},
      {"言葉", "言葉"},      {"کتاب", "کتاب"},
      {"ＡＢＣ", "ａｂｃ"},  {"\u3000word\u3000", "word"},
  };
  for (const auto& [text, key] : cases) {
    EXPECT_EQ(headword_key(text), key) << text;
  }
}

TEST(BuiltinCards, KnowsWordsOfEachNotebookLanguage) {
  for (const std::string word : {"word", "Слово", "کتاب", "言葉"}) {
    const auto card = builtin_card_for(word);
    // ASSERT stops here on an empty result, before the next line dereferences it.
    ASSERT_TRUE(card) << word;
    EXPECT_FALSE((*card)["meanings"].empty()) << word;
  }
  EXPECT_FALSE(builtin_card_for("qzxvkj"));
}

TEST(WordNetLemma, NormalisesTheForm) {
  // Outer spaces go, the inner run of two becomes one underscore, and capitals are lowered.
  EXPECT_EQ(wordnet_lemma_form(" New  York "), "new_york");
  EXPECT_FALSE(wordnet_lemma_form("слово"));
  EXPECT_FALSE(wordnet_lemma_form("   "));
  // Higher usage gives an easier level: 0 is the hardest, 500 already the easiest.
  EXPECT_EQ(level_from_usage(0), "C2");
  EXPECT_EQ(level_from_usage(500), "A1");
}

TEST(WordNet, ReadsInflectedFormsAndGlosses) {
  const auto wordnet = WordNet::open("/usr/share/wordnet");
  if (!wordnet) {
    GTEST_SKIP() << "WordNet (wordnet-base) is not installed";
  }
  // The lemma comes back with a space, as in "ice cream", although the lookup form uses an
  // underscore.
  const std::pair<std::string, std::string> lemmas[] = {{"dogs", "dog"},
                                                        {"geese", "goose"},
                                                        {"Running", "run"},
                                                        {"happier", "happy"},
                                                        {"ice cream", "ice cream"}};
  for (const auto& [word, lemma] : lemmas) {
    const auto card = wordnet->card_for(word);
    ASSERT_TRUE(card) << word;
    EXPECT_EQ((*card)["lemma"], lemma) << word;
  }
  EXPECT_FALSE(wordnet->card_for("qzxvkj"));
  EXPECT_FALSE(wordnet->spelling_correction("qzxvkj"));
  // Two neighbouring letters are swapped here, while the nonsense word above has no near match and
  // gets no suggestion.
  EXPECT_EQ(wordnet->spelling_correction("langauge"), "language");
}

TEST(WordNet, MissingFolderGivesNoDatabase) {
  EXPECT_EQ(WordNet::open("/nonexistent/wordnet"), nullptr);
}

}  // namespace
}  // namespace tobrin::devservice
