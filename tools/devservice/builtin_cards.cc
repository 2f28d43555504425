/*
 * Answers lookups from a fixed table of English, Russian, Persian and Japanese words held in the
 * program as JSON text. The first lookup parses the text, adds two shared members to each card and
 * builds a map; later lookups only read that map. Stored headwords and the word asked for go
 * through the same headword_key, and the match depends on both sides using it. A hit is handed out
 * as a copy, so a caller can add to its card without changing the table.
 */
#include "builtin_cards.h"

#include <map>
#include <string>

#include "case_fold.h"

namespace tobrin::devservice {
namespace {

using Json = nlohmann::ordered_json;

// Keyed by the headword as written; entries are compared through
// headword_key, so "Слово" finds "слово".
constexpr std::string_view table_json = R"json({
  "word": {"pos": "noun", "level": "A1", "pronunciation": "/wɜːd/", "meanings": [
    {"meaning": "a single unit of language that has meaning", "gloss": "Also: term",
     "examples": [{"sentence": "She could not find the right word."}]}]},
  "book": {"pos": "noun", "level": "A1", "pronunciation": "/bʊk/", "meanings": [
    {"meaning": "a written work published as printed pages bound together",
     "examples": [{"sentence": "I am reading a book about birds."}]}]},
  "run": {"pos": "verb", "level": "A1", "pronunciation": "/rʌn/", "meanings": [
    {"meaning": "move fast by using one's feet", "gloss": "Also: sprint",
     "examples": [{"sentence": "The children ran to the store."}]},
    {"meaning": "be in charge of; manage", "examples": [{"sentence": "She runs a small bakery."}]}]},
  "house": {"pos": "noun", "level": "A1", "pronunciation": "/haʊs/", "meanings": [
    {"meaning": "a building where people live", "gloss": "Also: home",
     "examples": [{"sentence": "They bought an old house by the river."}]}]},
  "water": {"pos": "noun", "level": "A1", "pronunciation": "/ˈwɔːtə/", "meanings": [
    {"meaning": "the clear liquid that falls as rain and fills rivers and seas",
     "examples": [{"sentence": "Drink a glass of water."}]}]},
  "language": {"pos": "noun", "level": "A2", "pronunciation": "/ˈlæŋɡwɪdʒ/", "meanings": [
    {"meaning": "a system of words used by the people of one country or community",
     "examples": [{"sentence": "English is her second language."}]}]},
  "learn": {"pos": "verb", "level": "A1", "pronunciation": "/lɜːn/", "meanings": [
    {"meaning": "gain knowledge or skill by study or experience",
     "examples": [{"sentence": "He is learning to play the piano."}]}]},
  "notebook": {"pos": "noun", "level": "A2", "pronunciation": "/ˈnəʊtbʊk/", "meanings": [
    {"meaning": "a small book of blank pages for writing notes",
     "examples": [{"sentence": "She wrote the new words in her notebook."}]}]},
  "ephemeral": {"pos": "adjective", "level": "C2", "pronunciation": "/ɪˈfem(ə)rəl/", "meanings": [
    {"meaning": "lasting for a very short time", "gloss": "Also: fleeting, short-lived",
     "examples": [{"sentence": "Fame in the age of the internet is ephemeral."}]}]},
  "serendipity": {"pos": "noun", "level": "C2", "pronunciation": "/ˌserənˈdɪpɪti/", "meanings": [
    {"meaning": "good luck in finding valuable things by chance",
     "examples": [{"sentence": "Meeting her there was pure serendipity."}]}]},
  "hello": {"pos": "noun", "level": "A1", "pronunciation": "/həˈləʊ/", "meanings": [
    {"meaning": "an expression of greeting", "gloss": "Also: hi",
     "examples": [{"sentence": "Say hello to your sister for me."}]}]},
  "слово": {"pos": "noun", "level": "A1", "pronunciation": "[ˈslovə]", "meanings": [
    {"meaning": "word", "gloss": "единица речи, которая служит для выражения понятия",
     "examples": [{"sentence": "Это новое слово.", "translation": "This is a new word."}]}]},
  "книга": {"pos": "noun", "level": "A1", "pronunciation": "[ˈknʲiɡə]", "meanings": [
    {"meaning": "book", "gloss": "печатное произведение в виде сшитых листов",
     "examples": [{"sentence": "Я читаю интересную книгу.", "translation": "I am reading an interesting book."}]}]},
  "дом": {"pos": "noun", "level": "A1", "pronunciation": "[dom]", "meanings": [
    {"meaning": "house; home", "gloss": "здание, в котором живут люди",
     "examples": [{"sentence": "Мой дом стоит у реки.", "translation": "My house stands by the river."}]}]},
  "язык": {"pos": "noun", "level": "A1", "pronunciation": "[jɪˈzɨk]", "meanings": [
    {"meaning": "language", "gloss": "система слов, которой пользуется народ",
     "examples": [{"sentence": "Русский язык очень богат.", "translation": "The Russian language is very rich."}]},
    {"meaning": "tongue", "gloss": "орган во рту",
     "examples": [{"sentence": "Не показывай язык.", "translation": "Don't stick your tongue out."}]}]},
  "вода": {"pos": "noun", "level": "A1", "pronunciation": "[vɐˈda]", "meanings": [
    {"meaning": "water", "gloss": "прозрачная жидкость",
     "examples": [{"sentence": "Дайте, пожалуйста, стакан воды.", "translation": "A glass of water, please."}]}]},
  "учить": {"pos": "verb", "level": "A1", "pronunciation": "[ʊˈt͡ɕitʲ]", "meanings": [
    {"meaning": "to learn; to teach", "gloss": "запоминать или передавать знания",
     "examples": [{"sentence": "Я учу новые слова каждый день.", "translation": "I learn new words every day."}]}]},
  "время": {"pos": "noun", "level": "A1", "pronunciation": "[ˈvrʲemʲə]", "meanings": [
    {"meaning": "time", "gloss": "продолжительность событий",
     "examples": [{"sentence": "У меня нет времени.", "translation": "I have no time."}]}]},
  "друг": {"pos": "noun", "level": "A1", "pronunciation": "[druk]", "meanings": [
    {"meaning": "friend", "gloss": "близкий человек",
     "examples": [{"sentence": "Он мой лучший друг.", "translation": "He is my best friend."}]}]},
  "привет": {"pos": "interjection", "level": "A1", "pronunciation": "[prʲɪˈvʲet]", "meanings": [
    {"meaning": "hi; hello", "gloss": "дружеское приветствие",
     "examples": [{"sentence": "Привет, как дела?", "translation": "Hi, how are you?"}]}]},
  "کتاب": {"pos": "noun", "level": "A1", "pronunciation": "[ketɒːb]", "meanings": [
    {"meaning": "book", "gloss": "نوشته‌ای که به صورت صفحه‌های صحافی‌شده منتشر می‌شود",
     "examples": [{"sentence": "این کتاب را دوست دارم.", "translation": "I like this book."}]}]},
  "سلام": {"pos": "interjection", "level": "A1", "pronunciation": "[sælɒːm]", "meanings": [
    {"meaning": "hello", "gloss": "واژهٔ درود",
     "examples": [{"sentence": "سلام، حال شما چطور است؟", "translation": "Hello, how are you?"}]}]},
  "آب": {"pos": "noun", "level": "A1", "pronunciation": "[ɒːb]", "meanings": [
    {"meaning": "water", "examples": [{"sentence": "یک لیوان آب بده.", "translation": "Give me a glass of water."}]}]},
  "زبان": {"pos": "noun", "level": "A1", "pronunciation": "[zæbɒːn]", "meanings": [
    {"meaning": "language; tongue", "examples": [{"sentence": "زبان فارسی زیباست.", "translation": "The Persian language is beautiful."}]}]},
  "言葉": {"pos": "noun", "level": "A1", "pronunciation": "ことば [kotoba]", "meanings": [
    {"meaning": "word; language", "gloss": "考えや気持ちを表す音や文字",
     "examples": [{"sentence": "この言葉の意味は何ですか。", "translation": "What does this word mean?"}]}]},
  "本": {"pos": "noun", "level": "A1", "pronunciation": "ほん [hon]", "meanings": [
    {"meaning": "book", "examples": [{"sentence": "毎晩本を読みます。", "translation": "I read a book every night."}]}]},
  "水": {"pos": "noun", "level": "A1", "pronunciation": "みず [mizu]", "meanings": [
    {"meaning": "water", "examples": [{"sentence": "水を一杯ください。", "translation": "A glass of water, please."}]}]},
  "勉強": {"pos": "noun", "level": "A1", "pronunciation": "べんきょう [benkyō]", "meanings": [
    {"meaning": "study", "gloss": "学問や技術を学ぶこと",
     "examples": [{"sentence": "毎日日本語を勉強します。", "translation": "I study Japanese every day."}]}]}
})json";

// The map is a function-local static: it is built on the first call, and C++ makes other threads
// that arrive meanwhile wait for it. If building throws, the static stays uninitialised and the
// next call tries again. The reference stays good until the program's statics are destroyed, and
// nothing writes to the map after it is built.
const std::map<std::string, Json>& table() {
  // Filling the map inside a lambda that is called at once lets the finished map be const.
  static const std::map<std::string, Json> entries = [] {
    std::map<std::string, Json> result;
    // The table is checked only here: parse throws on malformed JSON or on text that is not UTF-8,
    // so a slip in an entry shows at the first lookup and not when compiling. The raw string ends
    // only at its own delimiter, which is why quotes and parentheses, as in "/ɪˈfem(ə)rəl/", need
    // no escaping.
    const Json parsed = Json::parse(table_json);
    // Going through object_t gives plain pairs of key and value to unpack. get_ref copies nothing,
    // so `parsed` has to be a named variable that outlives the loop. It throws if the top level of
    // the text is not an object.
    for (const auto& [word, card] : parsed.get_ref<const Json::object_t&>()) {
      // `parsed` is const, so the card is copied before members are added; the copy is then moved
      // into the map.
      Json entry = card;
      // Set here once for the whole table instead of in each entry. An ordered_json keeps
      // insertion order, so these two come after the members written in the table. An entry that
      // brought its own "category" or "dictionary" would have it overwritten.
      entry["category"] = "general";
      entry["dictionary"] = "builtin";
      // emplace keeps the first entry for a key. If "Word" were added below "word", both would
      // give the same key and the later card would be dropped without a sign. All languages share
      // this one set of keys. The headword itself is not put into the card; create_card_job adds
      // it from the word that was asked for.
      result.emplace(headword_key(word), std::move(entry));
    }
    return result;
  }();
  return entries;
}

}  // namespace

// Called by CardMaker::lookup, either because WordNet has no card for the word or because there is
// no WordNet at all.
std::optional<nlohmann::ordered_json> builtin_card_for(std::string_view word) {
  const auto& entries = table();
  // " Book " is looked up as "book" and finds that card. Nothing here reduces inflected forms:
  // "ran" stands in an example sentence of "run", but it is not a headword.
  const auto found = entries.find(headword_key(word));
  if (found == entries.end()) {
    return std::nullopt;
  }
  // The map is const, so this copies the whole card into the optional.
  return found->second;
}

}  // namespace tobrin::devservice
