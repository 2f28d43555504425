import assert from "node:assert/strict";
import { describe, test } from "node:test";

import {
  buildWordRecord,
  classify,
  cleanAppName,
  cleanWord,
  hint,
  pickHeadword,
  routeNotebook,
  scriptOfLanguage,
  scriptOfWord,
  sentenceAround,
  shorten,
  tokens,
} from "../../../pages/assets/text-rules.js";

describe("cleanWord", () => {
  const cases = [
    ["curly quotes and a comma around Hello", "“Hello,”", "Hello"],
    ["brackets and guillemets", "  («word»)  ", "word"],
    ["inner spaces collapse", "give \n\t up", "give up"],
    ["trailing punctuation run", "really?!…", "really?!…"],
    ["apostrophes inside stay", "'don't'", "don't"],
    ["four words pass", "a b c d", "a b c d"],
    ["five words are refused", "a b c d e", null],
    ["60 code units pass", "a".repeat(60), "a".repeat(60)],
    ["61 code units are refused", "a".repeat(61), null],
    ["digits only are refused", "12 34", null],
    ["punctuation only is refused", "“…,”", null],
    ["empty is refused", "   ", null],
    ["non-Latin letters count", "«слово»", "слово"],
  ];
  for (const [name, input, expected] of cases) {
    test(name, () => assert.equal(cleanWord(input), expected));
  }
});

describe("shorten", () => {
  test("text within the limit is unchanged", () => assert.equal(shorten("abc", 3), "abc"));
  test("focus at 0 keeps the start and adds a trailing ellipsis", () =>
    assert.equal(shorten("abcdefghij", 4), "abcd…"));
  test("a focus in the middle adds both ellipses", () =>
    assert.equal(shorten("abcdefghij", 4, 5), "…defg…"));
  test("a focus past the end keeps the last window", () =>
    assert.equal(shorten("abcdefghij", 4, 100), "…ghij"));
  test("never splits a surrogate pair", () => {
    const text = `${"a".repeat(9)}😀${"b".repeat(10)}`;
    const out = shorten(text, 10);
    assert.ok(!/[\uD800-\uDBFF](?![\uDC00-\uDFFF])/.test(out), out);
    assert.equal(out, `${"a".repeat(9)}…`);
  });
});

describe("sentenceAround", () => {
  test("cuts the sentence that holds the headword, terminator included", () =>
    assert.equal(
      sentenceAround("First one. The cat sat on the mat! Last one?", "CAT"),
      "The cat sat on the mat!",
    ));
  test("other terminators count too", () =>
    assert.equal(sentenceAround("اول؟ دوم کتاب است。 سوم", "کتاب"), "دوم کتاب است。"));
  test("a headword near the end of a 500-character sentence: 220 with an ellipsis in front", () => {
    const context = `${"word ".repeat(96)}target end`;
    assert.equal(context.length, 490);
    const padded = `${context}${"x".repeat(10)}`;
    const out = sentenceAround(padded, "target");
    assert.equal(out.length, 221);
    assert.ok(out.startsWith("…"));
    assert.ok(out.endsWith("x"));
    assert.ok(out.includes("target"));
  });
  test("a headword missing from the context gives the start, shortened to 220", () => {
    const context = `${"went ".repeat(100)}`.trim();
    const out = sentenceAround(context, "go");
    assert.equal(out, `${context.slice(0, 220).trim()}…`);
  });
  test("an empty context gives the empty sentence", () =>
    assert.equal(sentenceAround(" \n ", "word"), ""));
});

describe("hint", () => {
  test("blank gives nothing", () => assert.equal(hint("  "), null));
  test("wraps the trimmed sentence", () =>
    assert.equal(hint("  A cat.  "), "Seen in: “A cat.”"));
  test("stays within the 200 budget", () => {
    const out = hint("a".repeat(400));
    assert.ok(out.length <= 200, String(out.length));
    assert.ok(out.endsWith("…”"));
  });
});

describe("cleanAppName", () => {
  test("removes a zero-width joiner and a line break", () =>
    assert.equal(cleanAppName("Text\u200dEdit\nPro  X"), "TextEditPro X"));
  test("cuts 120 characters to 80", () =>
    assert.equal(cleanAppName("n".repeat(120)), "n".repeat(80)));
  test("absent gives the empty string", () => {
    assert.equal(cleanAppName(null), "");
    assert.equal(cleanAppName(undefined), "");
  });
});

describe("classify", () => {
  const cases = [
    ["two groups of digits: type", { text: "123 456" }, { kind: "type" }],
    ["nothing: type", null, { kind: "type" }],
    ["empty text: type", { text: "  " }, { kind: "type" }],
    [
      "five words: sentence",
      { text: " one two three four five " },
      { kind: "sentence", text: "one two three four five" },
    ],
    [
      "61 characters: sentence",
      { text: "a".repeat(61) },
      { kind: "sentence", text: "a".repeat(61) },
    ],
    [
      "a word with its sentence",
      { text: "mat", context: "A cat. It sat on the mat. Then left." },
      { kind: "word", headword: "mat", sentence: "It sat on the mat." },
    ],
    ["a word without context", { text: "mat", context: null }, { kind: "word", headword: "mat", sentence: "" }],
  ];
  for (const [name, capture, expected] of cases) {
    test(name, () => assert.deepEqual(classify(capture), expected));
  }
});

describe("tokens and pickHeadword", () => {
  const list = tokens("  The  quick brown\nfox jumps, over ");
  test("tokens split at white space", () =>
    assert.deepEqual(list, ["The", "quick", "brown", "fox", "jumps,", "over"]));
  test("a range in either order", () => assert.equal(pickHeadword(list, 3, 1), "quick brown fox"));
  test("the range is clamped to the tokens", () => assert.equal(pickHeadword(list, 4, 9), "jumps, over"));
  test("five tokens give nothing", () => assert.equal(pickHeadword(list, 0, 4), null));
  test("a single 61-character token gives nothing", () =>
    assert.equal(pickHeadword(["b".repeat(61)], 0, 0), null));
  test("trailing punctuation of the last token goes", () => assert.equal(pickHeadword(list, 4, 4), "jumps"));
});

describe("scripts", () => {
  test("language codes map through the table, cut at - or _", () => {
    assert.equal(scriptOfLanguage("ru"), "cyrillic");
    assert.equal(scriptOfLanguage("FA-ir"), "arabic");
    assert.equal(scriptOfLanguage("zh_Hant"), "han");
    assert.equal(scriptOfLanguage("en"), "latin");
    assert.equal(scriptOfLanguage(undefined), "latin");
  });
  test("detection order decides mixed words", () => {
    assert.equal(scriptOfWord("日本語かな"), "kana");
    assert.equal(scriptOfWord("漢字"), "han");
    assert.equal(scriptOfWord("한국어"), "hangul");
    assert.equal(scriptOfWord("кот"), "cyrillic");
    assert.equal(scriptOfWord("café"), "latin");
    assert.equal(scriptOfWord("123"), "unknown");
  });
});

describe("routeNotebook", () => {
  const english = { id: "EN", title: "English", targetLang: "en" };
  const russian = { id: "RU", title: "Russian", targetLang: "ru" };
  const russian2 = { id: "RU2", title: "Russian 2", targetLang: "ru-RU" };
  const cases = [
    ["one Russian notebook: moved there", "кошка", english, [english, russian], { notebook: russian, moved: true }],
    ["two Russian notebooks: the chosen one", "кошка", english, [english, russian, russian2], { notebook: english, moved: false }],
    ["no Russian notebook: none", "кошка", english, [english], { notebook: null, moved: false }],
    ["chosen language matches", "cat", english, [english, russian], { notebook: english, moved: false }],
    ["unknown script keeps the chosen one", "42", russian, [english, russian], { notebook: russian, moved: false }],
    ["nothing chosen", "cat", null, [], { notebook: null, moved: false }],
  ];
  for (const [name, word, chosen, list, expected] of cases) {
    test(name, () => assert.deepEqual(routeNotebook(word, chosen, list), expected));
  }
});

describe("buildWordRecord", () => {
  test("without a card: a manual entry whose one meaning holds the sentence", () => {
    assert.deepEqual(buildWordRecord("cat", { sentence: "A cat sat.", app: null }, null), {
      headword: "cat",
      category: "general",
      source: "manual",
      meanings: [{ meaning: "—", examples: [{ sentence: "A cat sat." }] }],
    });
  });

  test("without a card or sentence: no meanings at all", () => {
    assert.deepEqual(buildWordRecord("cat", { sentence: "", app: "  " }, null), {
      headword: "cat",
      category: "general",
      source: "manual",
    });
  });

  test("a card whose first example already holds the sentence gets no second copy", () => {
    const card = {
      headword: "Cat",
      pos: "noun",
      meanings: [{ meaning: "an animal", examples: [{ sentence: " A cat sat. ", translation: "t" }] }],
    };
    const record = buildWordRecord("cat", { sentence: "A cat sat.", app: "Notes" }, card);
    assert.deepEqual(record, {
      headword: "cat",
      pos: "noun",
      source: "ai",
      meanings: [{ meaning: "an animal", examples: [{ sentence: " A cat sat. ", translation: "t" }] }],
      memo: "Seen in Notes",
    });
    assert.notEqual(record.meanings[0], card.meanings[0], "meanings are copies");
    assert.equal(card.headword, "Cat", "the card itself is untouched");
  });

  test("the sentence goes in front and five examples are kept", () => {
    const examples = [1, 2, 3, 4, 5].map((n) => ({ sentence: `s${n}` }));
    const card = { meanings: [{ meaning: "m", examples }, { meaning: " ", examples: [] }] };
    const record = buildWordRecord("w", { sentence: "new", app: null }, card);
    assert.deepEqual(
      record.meanings.map((m) => m.examples.map((e) => e.sentence)),
      [["new", "s1", "s2", "s3", "s4"]],
    );
    assert.equal(card.meanings[0].examples.length, 5);
  });

  test("the memo uses the cleaned application name", () => {
    const record = buildWordRecord("w", { sentence: "", app: `\u200b${"A".repeat(120)}` }, { memo: "x" });
    assert.equal(record.memo, `Seen in ${"A".repeat(80)}`);
    assert.equal(buildWordRecord("w", { sentence: "", app: null }, { memo: "x" }).memo, undefined);
  });
});
