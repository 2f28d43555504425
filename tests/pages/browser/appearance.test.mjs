// The desktop's style as the shell tells it (<html data-color-scheme>) wins
// over the browser's own notion of the system's style, in every page and
// also when it changes while the page is open; untold, the browser's decides.
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { ARTIFACTS, startBrowser } from "../support/browser.mjs";
import { CARD, snapshot } from "../support/fixtures.mjs";

let browser;
before(async () => {
  browser = await startBrowser();
});
after(() => browser?.stop());

// The palette's surface and ink, as computed colours.
const LIGHT = { surface: "rgb(255, 255, 255)", ink: "rgb(31, 35, 32)" };
const DARK = { surface: "rgb(35, 36, 31)", ink: "rgb(236, 235, 230)" };

const PAGES = {
  popup: {
    event: "popup:open",
    root: ".card",
    ready: ".meaning",
    answers: { state: { ok: snapshot() }, lookup: { ok: CARD } },
  },
  panel: {
    event: "panel:open",
    root: ".panel",
    ready: ".recent",
    answers: { state: { ok: snapshot() }, recent: { ok: [] } },
  },
  settings: {
    event: null,
    root: ".section",
    ready: ".section",
    answers: {
      state: { ok: snapshot() },
      get_settings: { ok: { shortcut: "CommandOrControl+Shift+L", startOnLogin: false, developmentBuild: false } },
      app_info: { ok: { version: "0.1.1", apiOrigin: "http://127.0.0.1:8787", appOrigin: "http://127.0.0.1:8788", autostartEnabled: false } },
    },
  },
};

const colours = (page, selector) =>
  page.locator(selector).first().evaluate((node) => {
    const style = getComputedStyle(node);
    return { surface: style.backgroundColor, ink: style.color };
  });

async function openPage(label, options) {
  const spec = PAGES[label];
  const opened = await browser.open(label, { answers: spec.answers, ...options });
  if (spec.event) await opened.emit(spec.event);
  await opened.page.locator(spec.ready).first().waitFor();
  return opened;
}

describe("the desktop's style", () => {
  const CASES = [
    { name: "told dark on a light system", colorScheme: "light", desktopScheme: "dark", expected: DARK },
    { name: "told light on a dark system", colorScheme: "dark", desktopScheme: "light", expected: LIGHT },
    { name: "untold on a dark system", colorScheme: "dark", desktopScheme: null, expected: DARK },
    { name: "untold on a light system", colorScheme: "light", desktopScheme: null, expected: LIGHT },
  ];
  for (const label of ["popup", "panel", "settings"]) {
    for (const c of CASES) {
      test(`${label}: ${c.name}`, async () => {
        const opened = await openPage(label, { colorScheme: c.colorScheme, desktopScheme: c.desktopScheme });
        const root = PAGES[label].root;
        assert.deepEqual(await colours(opened.page, root), c.expected);
        // Form controls and scroll bars follow too.
        const scheme = await opened.page.evaluate(() => getComputedStyle(document.documentElement).colorScheme);
        assert.equal(scheme, c.desktopScheme ?? "light dark");
        await opened.close();
      });
    }
  }

  test("a change while the card and the panel are open repaints them", async () => {
    for (const label of ["popup", "panel"]) {
      const opened = await openPage(label, { colorScheme: "light", desktopScheme: "dark" });
      const root = PAGES[label].root;
      assert.deepEqual(await colours(opened.page, root), DARK, label);
      await opened.tellScheme("light");
      assert.deepEqual(await colours(opened.page, root), LIGHT, label);
      await opened.tellScheme("dark");
      assert.deepEqual(await colours(opened.page, root), DARK, label);
      if (label === "popup") {
        await opened.page.screenshot({ path: join(ARTIFACTS, "popup-desktop-dark.png") });
      }
      await opened.close();
    }
  });
});
