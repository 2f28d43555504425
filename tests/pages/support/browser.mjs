// Debian's chromium driven by playwright-core, against the local page server.
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

import { installFakeShell } from "./fake-shell.mjs";
import { startServer } from "./server.mjs";

export const ARTIFACTS = fileURLToPath(new URL("../../../test-artifacts/pages/", import.meta.url));

const CLOCK_START = Date.UTC(2026, 0, 10, 12, 0, 0);

const WINDOWS = {
  popup: { file: "popup.html", width: 360, height: 420 },
  panel: { file: "panel.html", width: 340, height: 420 },
  settings: { file: "settings.html", width: 1160, height: 600 },
};

export async function startBrowser() {
  const server = await startServer();
  // launch() starts the browser on a fresh, empty temporary profile.
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--no-first-run",
      "--disable-sync",
      "--disable-quic",
    ],
  });
  await mkdir(ARTIFACTS, { recursive: true });
  return {
    server,
    // Opens one page as the app would show it, with a fake shell answering
    // from `answers`; `clock` installs fake timers before the page runs.
    // `colorScheme` is the browser's notion of the system's style,
    // `desktopScheme` the desktop's style as the shell tells it (none: untold).
    async open(label, { answers = {}, platform = "linux", colorScheme = "light", desktopScheme = null, clock = false, motion = "reduce" } = {}) {
      const win = WINDOWS[label];
      const context = await browser.newContext({
        viewport: { width: win.width, height: win.height },
        colorScheme,
        reducedMotion: motion,
      });
      const page = await context.newPage();
      const errors = [];
      page.on("pageerror", (error) => errors.push(`pageerror: ${error.message}`));
      page.on("console", (message) => {
        if (message.type() === "error") errors.push(`console: ${message.text()}`);
      });
      if (clock) await page.clock.install({ time: CLOCK_START });
      await page.addInitScript(installFakeShell, { platform, label, answers, desktopScheme });
      await page.goto(`${server.origin}/${win.file}`);
      // Fake time stands still from here; tests move it with clock.runFor.
      if (clock) await page.clock.pauseAt(CLOCK_START + 60_000);
      return {
        page,
        errors,
        emit: (name) => page.evaluate((n) => window.__fake.emit(n), name),
        calls: (cmd) => page.evaluate((c) => window.__fake.callsOf(c).map((call) => call.args), cmd),
        allCalls: () => page.evaluate(() => window.__fake.calls.map((call) => call.cmd)),
        // What the shell does when the desktop's style changes.
        tellScheme: (scheme) =>
          page.evaluate((s) => {
            document.documentElement.dataset.colorScheme = s;
          }, scheme),
        set: (cmd, answer) => page.evaluate(([c, a]) => window.__fake.set(c, a), [cmd, answer]),
        settle: (cmd, how, value) =>
          page.evaluate(([c, h, v]) => window.__fake.settle(c, h, v), [cmd, how, value]),
        async close() {
          const problems = await page.evaluate(() => window.__fake.problems).catch(() => []);
          await context.close();
          assert.deepEqual([...errors, ...problems], [], "the page reported errors");
        },
      };
    },
    async stop() {
      await browser.close();
      await server.close();
    },
  };
}
