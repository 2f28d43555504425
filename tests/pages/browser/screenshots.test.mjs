// Pictures of every page in both palettes, kept under test-artifacts/pages/
// for a person to look at; also checks that the embedded fonts load under
// the pages' CSP.
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { ARTIFACTS, startBrowser } from "../support/browser.mjs";
import { CARD, ENGLISH, RUSSIAN, recentWord, snapshot } from "../support/fixtures.mjs";

let browser;
before(async () => {
  browser = await startBrowser();
});
after(() => browser?.stop());

const SETTINGS = { shortcut: "CommandOrControl+Shift+L", startOnLogin: true, developmentBuild: true };
const INFO = { version: "0.1.1", apiOrigin: "http://127.0.0.1:8787", appOrigin: "http://127.0.0.1:8788", autostartEnabled: true };
const HOUR = 3_600_000;

const SCENES = [
  {
    name: "popup-word",
    label: "popup",
    event: "popup:open",
    ready: ".meaning",
    answers: { state: { ok: snapshot() }, lookup: { ok: CARD } },
  },
  {
    name: "popup-picker",
    label: "popup",
    event: "popup:open",
    ready: ".token",
    answers: {
      state: { ok: snapshot({ capture: { text: "The quick brown fox jumps over the lazy dog", context: null, app: null } }) },
    },
    after: async (page) => {
      await page.getByRole("button", { name: "brown" }).click();
      await page.getByRole("button", { name: "fox" }).click();
    },
  },
  {
    name: "popup-added",
    label: "popup",
    event: "popup:open",
    ready: ".meaning",
    answers: {
      state: { ok: snapshot({ capture: { text: "کتاب", context: "این کتاب خوبی است.", app: "Firefox" }, notebooks: [ENGLISH, { ...RUSSIAN, id: "01HNOTEBOOKPERSIAN00000000", title: "Persian", targetLang: "fa" }] }) },
      lookup: { ok: { pos: "noun", meanings: [{ meaning: "کتاب: مجموعه‌ای از صفحات", gloss: "book", examples: [{ sentence: "این کتاب خوبی است.", translation: "This is a good book." }] }] } },
      add_word: { ok: "01HWORD0000000000000000000" },
    },
    after: async (page) => {
      await page.keyboard.press("Enter");
      await page.locator(".done").waitFor();
    },
  },
  {
    name: "popup-connect",
    label: "popup",
    event: "popup:open",
    ready: ".btn.primary",
    answers: { state: { ok: snapshot({ connected: false }) } },
  },
  {
    name: "popup-typing",
    label: "popup",
    event: "popup:open",
    ready: ".field",
    answers: { state: { ok: snapshot({ capture: null, permission: "missing" }) } },
  },
  {
    name: "panel",
    label: "panel",
    event: "panel:open",
    ready: ".recent .row",
    answers: {
      state: { ok: snapshot() },
      recent: {
        ok: [
          recentWord("serendipity", ENGLISH.id, 40_000, "01HWORDA000000000000000000"),
          recentWord("кошка", RUSSIAN.id, 3 * HOUR, "01HWORDB000000000000000000"),
          recentWord("שלום", RUSSIAN.id, 30 * HOUR, "01HWORDC000000000000000000"),
          recentWord("a remarkably long headword phrase that needs cutting", ENGLISH.id, 5 * 24 * HOUR, "01HWORDD000000000000000000"),
        ],
      },
    },
    after: async (page) => page.keyboard.type("ephemer"),
  },
  {
    name: "panel-mac",
    label: "panel",
    platform: "macos",
    event: "panel:open",
    ready: ".recent",
    answers: { state: { ok: snapshot({ permission: "missing" }) }, recent: { ok: [] } },
  },
  {
    name: "panel-connect",
    label: "panel",
    event: "panel:open",
    ready: ".connect",
    answers: { state: { ok: snapshot({ connected: false }) } },
  },
  {
    name: "settings",
    label: "settings",
    ready: "#about",
    fullPage: true,
    answers: { state: { ok: snapshot({ capture: null }) }, get_settings: { ok: SETTINGS }, app_info: { ok: INFO } },
  },
  {
    name: "settings-signed-out",
    label: "settings",
    platform: "macos",
    ready: "#about",
    fullPage: true,
    answers: {
      state: { ok: snapshot({ connected: false, capture: null, permission: "missing" }) },
      get_settings: { ok: { ...SETTINGS, developmentBuild: false } },
      app_info: { ok: INFO },
    },
  },
];

describe("screenshots", () => {
  for (const scene of SCENES) {
    for (const colorScheme of ["light", "dark"]) {
      test(`${scene.name} in ${colorScheme}`, async () => {
        const view = await browser.open(scene.label, {
          answers: scene.answers,
          platform: scene.platform ?? "linux",
          colorScheme,
        });
        const { page } = view;
        if (scene.event) await view.emit(scene.event);
        await page.locator(scene.ready).first().waitFor();
        if (scene.after) await scene.after(page);
        await page.evaluate(() => document.fonts.ready);
        await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 30))));
        // The app's window takes the height the page asks for (at most 620).
        const fit = { popup: "fit_popup", panel: "fit_panel" }[scene.label];
        if (fit) {
          const asked = (await view.calls(fit)).at(-1)?.height;
          assert.ok(asked > 0, `${fit} was called`);
          await page.setViewportSize({ width: page.viewportSize().width, height: Math.min(asked, 620) });
        }
        if (scene.label !== "settings") {
          const loaded = await page.evaluate(async () => {
            const faces = [
              ...(await document.fonts.load('700 16px "Schibsted Grotesk"', "Tobrin ő")),
              ...(await document.fonts.load('400 16px "Vazirmatn"', "کتاب")),
            ];
            return faces.map((face) => `${face.family} ${face.status}`);
          });
          assert.deepEqual(loaded, [
            "Schibsted Grotesk loaded",
            "Schibsted Grotesk loaded",
            "Vazirmatn loaded",
          ]);
        }
        await page.screenshot({
          path: join(ARTIFACTS, `${scene.name}-${colorScheme}.png`),
          fullPage: scene.fullPage ?? false,
          omitBackground: scene.platform === "macos" && scene.label === "panel",
        });
        await view.close();
      });
    }
  }
});
