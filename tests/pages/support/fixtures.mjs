// Service-shaped data shared by the page tests.
export const ENGLISH = { id: "01HNOTEBOOKENGLISH00000000", title: "English", targetLang: "en", isDefault: true };
export const GERMAN = { id: "01HNOTEBOOKGERMAN000000000", title: "Deutsch", targetLang: "de-DE", isDefault: false };
export const RUSSIAN = { id: "01HNOTEBOOKRUSSIAN00000000", title: "Russian", targetLang: "ru", isDefault: false };

export const USER = { id: "01HUSER0000000000000000000", email: "ann@example.org", displayName: "Ann Lee" };

export function snapshot(overrides = {}) {
  return {
    connected: true,
    user: overrides.connected === false ? null : USER,
    notebooks: overrides.connected === false ? [] : [ENGLISH, GERMAN, RUSSIAN],
    notebookId: overrides.connected === false ? null : ENGLISH.id,
    capture: {
      text: "serendipity",
      context: "We walked for hours. It was pure serendipity that we met. Then we left.",
      app: "Firefox",
      permission: "not_needed",
      via: "accessibility",
    },
    shortcut: "CommandOrControl+Shift+L",
    permission: "not_needed",
    version: "0.1.1",
    ...overrides,
  };
}

export const CARD = {
  headword: "serendipity",
  category: "general",
  pos: "noun",
  level: "C2",
  pronunciation: "/ˌser.ənˈdɪp.ə.ti/",
  correction: "serendipity",
  meanings: [
    {
      meaning: "the fact of finding valuable things by chance",
      gloss: "счастливая случайность",
      examples: [{ sentence: "It was pure serendipity.", translation: "Это была чистая случайность." }],
    },
    { meaning: "a lucky coincidence", examples: [] },
    { meaning: "a happy accident", gloss: "hap", examples: [{ sentence: "Pure luck." }] },
    { meaning: "a fourth meaning that is never shown", examples: [] },
  ],
};

export function recentWord(headword, notebookId, ageMs, id) {
  return {
    id,
    headword,
    notebookId,
    userId: USER.id,
    addedAt: Date.now() - ageMs,
  };
}
