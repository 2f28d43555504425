// The card's text rules: how a headword and its sentence are cut out of a
// captured text, which notebook a word goes to, and the record that is stored.
// Pure functions only; lengths are UTF-16 code units, as the page counts them.

export const WORD_LENGTH_LIMIT = 60;
export const WORD_COUNT_LIMIT = 4;
export const SENTENCE_LIMIT = 220;
export const HINT_BUDGET = 200;
export const HINT_SENTENCE_LIMIT = HINT_BUDGET - 9 - 4;
export const MEMO_LIMIT = 500;
export const APP_NAME_LIMIT = 80;
export const EXAMPLE_LIMIT = 5;

const TERMINATORS = new Set([".", "!", "?", "؟", "。", "！", "？"]);
const LEADING_JUNK = /^[\s"'“”‘’([{«»]+/u;
const TRAILING_JUNK = /[\s"'“”‘’)\]},.;:!?«»]+$/u;
const LETTER = /\p{L}/u;

function collapseSpaces(text) {
  return text.replace(/\s+/gu, " ").trim();
}

function isHighSurrogate(code) {
  return code >= 0xd800 && code <= 0xdbff;
}

function isLowSurrogate(code) {
  return code >= 0xdc00 && code <= 0xdfff;
}

// A cut between the two halves of a surrogate pair would leave a lone half
// that the service stores as U+FFFD; such cuts move inwards by one unit.
function safeSlice(text, start, end) {
  let from = start;
  let to = Math.min(end, text.length);
  if (from > 0 && isHighSurrogate(text.charCodeAt(from - 1)) && isLowSurrogate(text.charCodeAt(from))) {
    from += 1;
  }
  if (to > from && to < text.length && isHighSurrogate(text.charCodeAt(to - 1)) &&
      isLowSurrogate(text.charCodeAt(to))) {
    to -= 1;
  }
  return text.slice(from, to);
}

export function cleanWord(text) {
  if (typeof text !== "string") return null;
  const word = collapseSpaces(text).replace(LEADING_JUNK, "").replace(TRAILING_JUNK, "");
  if (word === "" || word.length > WORD_LENGTH_LIMIT || !LETTER.test(word)) return null;
  if (word.split(" ").length > WORD_COUNT_LIMIT) return null;
  return word;
}

export function shorten(text, limit, focus = 0) {
  if (text.length <= limit) return text;
  const start = Math.max(0, Math.min(focus - Math.floor(limit / 2), text.length - limit));
  let out = safeSlice(text, start, start + limit).trim();
  if (start > 0) out = `…${out}`;
  if (start + limit < text.length) out = `${out}…`;
  return out;
}

function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\/-]/g, "\\$&");
}

function findIgnoringCase(text, needle) {
  if (needle === "") return { index: -1, length: 0 };
  let pattern;
  try {
    pattern = new RegExp(escapeRegExp(needle), "iu");
  } catch {
    pattern = new RegExp(escapeRegExp(needle), "i");
  }
  const match = pattern.exec(text);
  return match ? { index: match.index, length: match[0].length } : { index: -1, length: 0 };
}

export function sentenceAround(context, headword, limit = SENTENCE_LIMIT) {
  if (typeof context !== "string") return "";
  const text = collapseSpaces(context);
  if (text === "") return "";
  const found = findIgnoringCase(text, headword ?? "");
  if (found.index < 0) return shorten(text, limit, 0);

  let start = found.index;
  while (start > 0 && !TERMINATORS.has(text[start - 1])) start -= 1;
  let end = found.index + found.length;
  while (end < text.length && !TERMINATORS.has(text[end])) end += 1;
  if (end < text.length) end += 1;

  const stretch = text.slice(start, end);
  return shorten(stretch.trim(), limit, found.index - start);
}

export function hint(sentence) {
  if (typeof sentence !== "string" || sentence.trim() === "") return null;
  return `Seen in: “${shorten(sentence.trim(), HINT_SENTENCE_LIMIT)}”`;
}

export function cleanAppName(name) {
  if (typeof name !== "string") return "";
  const cleaned = collapseSpaces(name.replace(/[\p{Cc}\p{Cf}]/gu, ""));
  return safeSlice(cleaned, 0, APP_NAME_LIMIT);
}

// word: a headword (and the sentence around it in the context);
// sentence: a longer text to pick from; type: nothing usable.
export function classify(capture) {
  const raw = capture && typeof capture.text === "string" ? capture.text.trim() : "";
  if (raw === "") return { kind: "type" };
  const headword = cleanWord(raw);
  if (headword !== null) {
    const context = typeof capture.context === "string" ? capture.context : "";
    return { kind: "word", headword, sentence: context ? sentenceAround(context, headword) : "" };
  }
  return LETTER.test(raw) ? { kind: "sentence", text: raw } : { kind: "type" };
}

export function tokens(text) {
  if (typeof text !== "string") return [];
  return collapseSpaces(text).split(" ").filter((piece) => piece !== "");
}

export function pickHeadword(list, a, b) {
  if (!Number.isInteger(a) || !Number.isInteger(b) || list.length === 0) return null;
  const from = Math.max(0, Math.min(a, b));
  const to = Math.min(list.length - 1, Math.max(a, b));
  if (to < from || to - from + 1 > WORD_COUNT_LIMIT) return null;
  return cleanWord(list.slice(from, to + 1).join(" "));
}

const LANGUAGE_SCRIPTS = {
  cyrillic: ["ru", "uk", "be", "bg", "sr", "mk", "kk", "ky", "tg"],
  arabic: ["ar", "fa", "ur", "ps", "ku"],
  hebrew: ["he"],
  greek: ["el"],
  armenian: ["hy"],
  georgian: ["ka"],
  devanagari: ["hi", "mr", "ne"],
  bengali: ["bn"],
  gurmukhi: ["pa"],
  gujarati: ["gu"],
  tamil: ["ta"],
  telugu: ["te"],
  kannada: ["kn"],
  malayalam: ["ml"],
  sinhala: ["si"],
  thai: ["th"],
  lao: ["lo"],
  khmer: ["km"],
  myanmar: ["my"],
  ethiopic: ["am"],
  han: ["zh"],
  kana: ["ja"],
  hangul: ["ko"],
};

const SCRIPT_OF_LANGUAGE = new Map(
  Object.entries(LANGUAGE_SCRIPTS).flatMap(([script, codes]) => codes.map((code) => [code, script])),
);

// Tested in this order: the first script with a character in the word wins.
const SCRIPT_PATTERNS = [
  ["hangul", /[\u1100-\u11FF\u3130-\u318F\uAC00-\uD7AF]/u],
  ["kana", /[\u3040-\u309F\u30A0-\u30FF]/u],
  ["han", /[\u3400-\u4DBF\u4E00-\u9FFF\uF900-\uFAFF]/u],
  ["arabic", /[\u0600-\u06FF\u0750-\u077F\uFB50-\uFDFF\uFE70-\uFEFF]/u],
  ["hebrew", /[\u0590-\u05FF]/u],
  ["cyrillic", /[\u0400-\u052F]/u],
  ["greek", /[\u0370-\u03FF\u1F00-\u1FFF]/u],
  ["armenian", /[\u0530-\u058F]/u],
  ["georgian", /[\u10A0-\u10FF\u1C90-\u1CBF]/u],
  ["devanagari", /[\u0900-\u097F]/u],
  ["bengali", /[\u0980-\u09FF]/u],
  ["gurmukhi", /[\u0A00-\u0A7F]/u],
  ["gujarati", /[\u0A80-\u0AFF]/u],
  ["tamil", /[\u0B80-\u0BFF]/u],
  ["telugu", /[\u0C00-\u0C7F]/u],
  ["kannada", /[\u0C80-\u0CFF]/u],
  ["malayalam", /[\u0D00-\u0D7F]/u],
  ["sinhala", /[\u0D80-\u0DFF]/u],
  ["thai", /[\u0E00-\u0E7F]/u],
  ["lao", /[\u0E80-\u0EFF]/u],
  ["khmer", /[\u1780-\u17FF]/u],
  ["myanmar", /[\u1000-\u109F]/u],
  ["ethiopic", /[\u1200-\u137F]/u],
  ["latin", /\p{Script=Latin}/u],
];

export function scriptOfLanguage(code) {
  if (typeof code !== "string") return "latin";
  const base = code.toLowerCase().split(/[-_]/)[0];
  return SCRIPT_OF_LANGUAGE.get(base) ?? "latin";
}

export function scriptOfWord(word) {
  for (const [script, pattern] of SCRIPT_PATTERNS) {
    if (pattern.test(word)) return script;
  }
  return "unknown";
}

// The notebook a headword is stored in: the chosen one unless its language
// cannot hold the word's script and exactly one other notebook can.
export function routeNotebook(headword, chosen, notebooks) {
  const script = scriptOfWord(headword);
  if (script === "unknown" || !chosen) return { notebook: chosen ?? null, moved: false };
  if (scriptOfLanguage(chosen.targetLang) === script) return { notebook: chosen, moved: false };
  const takers = notebooks.filter((notebook) => scriptOfLanguage(notebook?.targetLang) === script);
  if (takers.length === 1) return { notebook: takers[0], moved: true };
  if (takers.length === 0) return { notebook: null, moved: false };
  return { notebook: chosen, moved: false };
}

function isBlank(value) {
  return typeof value !== "string" || value.trim() === "";
}

function copyMeaning(meaning) {
  const copy = { ...meaning };
  if (Array.isArray(meaning.examples)) {
    copy.examples = meaning.examples.map((example) =>
      example && typeof example === "object" ? { ...example } : example,
    );
  }
  return copy;
}

// The `word` argument of add_word: the card as it came back (or a manual
// entry), with the sentence as the first example and the source app as memo.
export function buildWordRecord(headword, context, card) {
  const hasCard = card !== null && typeof card === "object" && !Array.isArray(card);
  const record = hasCard ? { ...card } : { headword, category: "general" };
  record.headword = headword;

  const meanings =
    hasCard && Array.isArray(card.meanings)
      ? card.meanings.filter((m) => m !== null && typeof m === "object").map(copyMeaning)
      : [];

  const sentence = typeof context?.sentence === "string" ? context.sentence : "";
  if (sentence !== "") {
    if (meanings.length === 0) meanings.push({ meaning: "", examples: [] });
    const first = meanings[0];
    const examples = Array.isArray(first.examples) ? first.examples : [];
    const wanted = sentence.trim();
    const present = examples.some(
      (example) => typeof example?.sentence === "string" && example.sentence.trim() === wanted,
    );
    first.examples = present ? examples : [{ sentence }, ...examples].slice(0, EXAMPLE_LIMIT);
  }

  const kept = meanings.filter(
    (m) => !isBlank(m.meaning) || (Array.isArray(m.examples) && m.examples.length > 0),
  );

  record.source = hasCard ? "ai" : "manual";
  delete record.meanings;
  if (kept.length > 0) {
    record.meanings = kept.map((m) => (isBlank(m.meaning) ? { ...m, meaning: "—" } : m));
  }

  delete record.memo;
  const app = cleanAppName(context?.app);
  if (app !== "") record.memo = safeSlice(`Seen in ${app}`, 0, MEMO_LIMIT);
  return record;
}
