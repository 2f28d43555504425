import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { startBrowser } from "../support/browser.mjs";
import { ENGLISH, GERMAN, RUSSIAN, USER, recentWord, snapshot } from "../support/fixtures.mjs";

let browser;
before(async () => {
  browser = await startBrowser();
});
after(() => browser?.stop());

const MIN = 60_000;
const RECENT = [
  recentWord("serendipity", ENGLISH.id, 30_000, "01HWORDA000000000000000000"),
  recentWord("кошка", RUSSIAN.id, 61 * MIN, "01HWORDB000000000000000000"),
  recentWord("שלום", "01HNOTEBOOKDELETED00000000", 48 * 60 * MIN, "01HWORDC000000000000000000"),
];

const settleTick = (page) => page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));

describe("panel", () => {
  test("draws nothing before the first event, then the connected panel", async () => {
    const panel = await browser.open("panel", {
      answers: { state: { ok: snapshot({ permission: "missing" }) }, recent: { ok: RECENT } },
    });
    const { page } = panel;
    await settleTick(page);
    assert.deepEqual(await panel.allCalls(), [], "no call, not even a fit, before the first event");
    assert.equal(await page.locator("html").getAttribute("data-platform"), "linux");
    await panel.emit("panel:open");
    const field = page.getByRole("searchbox", { name: "Add a word" }).or(page.getByRole("textbox", { name: "Add a word" }));
    await field.waitFor();
    assert.ok(await field.evaluate((node) => node === document.activeElement));
    assert.equal(await field.getAttribute("maxlength"), "200");
    assert.equal(await page.locator(".account").innerText(), USER.email);
    assert.equal(await page.locator(".account").getAttribute("title"), USER.displayName);
    assert.equal(await page.locator(".hint").innerText(), "Select text anywhere and press Ctrl+Shift+L");
    assert.equal(await page.locator(".hint kbd").innerText(), "Ctrl+Shift+L");
    await page.getByText("To read what you select, allow Tobrin under Accessibility.").waitFor();
    await page.getByRole("button", { name: "Open System Settings" }).click();

    const rows = page.locator(".recent .row");
    assert.deepEqual(
      await rows.evaluateAll((nodes) =>
        nodes.map((node) => [node.getAttribute("aria-label"), node.title, node.querySelector(".age").textContent]),
      ),
      [
        ["serendipity, added just now to English. Open in Tobrin", "English", "just now"],
        ["кошка, added 1 h ago to Russian. Open in Tobrin", "Russian", "1 h ago"],
        ["שלום, added 2 d ago. Open in Tobrin", "", "2 d ago"],
      ],
    );
    assert.equal(await page.locator(".headword").nth(2).getAttribute("dir"), "rtl");
    await rows.nth(1).click();

    const picker = page.locator("#notebook");
    assert.ok(await picker.isEnabled());
    assert.equal(await picker.inputValue(), ENGLISH.id);
    await picker.selectOption(RUSSIAN.id);

    await page.getByRole("button", { name: "Open Tobrin" }).click();
    await page.getByRole("button", { name: "Settings…" }).click();
    await page.getByRole("button", { name: "Quit" }).click();
    await page.keyboard.press("Escape");
    assert.deepEqual(
      (await panel.allCalls()).filter((cmd) => cmd !== "fit_panel"),
      [
        "state",
        "recent",
        "open_accessibility_settings",
        "open_web",
        "set_notebook",
        "open_web",
        "open_settings",
        "quit",
        "hide_panel",
      ],
    );
    assert.deepEqual(await panel.calls("open_web"), [{ wordId: RECENT[1].id }, { wordId: null }]);
    assert.deepEqual(await panel.calls("set_notebook"), [{ notebookId: RUSSIAN.id }]);
    await panel.close();
  });

  test("a half-typed word survives recent:changed; panel:open empties it", async () => {
    const panel = await browser.open("panel", {
      answers: { state: { ok: snapshot() }, recent: { ok: [] } },
    });
    const { page } = panel;
    await panel.emit("panel:open");
    const field = page.locator("#add-word");
    await field.waitFor();
    await page.keyboard.type("serendi");
    assert.equal(await page.locator("form.typed.filled").count(), 1, "the badge shows");
    await panel.set("recent", { ok: [RECENT[0]] });
    await panel.emit("recent:changed");
    await page.locator(".recent .row").waitFor();
    assert.equal(await page.locator("#add-word").inputValue(), "serendi");
    assert.ok(await page.locator("#add-word").evaluate((node) => node === document.activeElement));
    assert.equal(await page.locator("form.typed.filled").count(), 1);
    await page.keyboard.type("p");
    assert.equal(await page.locator("#add-word").inputValue(), "serendip");

    await panel.emit("panel:open");
    await page.waitForFunction(() => document.querySelector("#add-word").value === "");
    assert.ok(await page.locator("#add-word").evaluate((node) => node === document.activeElement));
    assert.equal(await page.locator("form.typed.filled").count(), 0);
    assert.equal((await panel.calls("state")).length, 3);
    await panel.close();
  });

  test("typed words: spaces alone do nothing, a word goes out trimmed", async () => {
    const panel = await browser.open("panel", { answers: { state: { ok: snapshot() }, recent: { ok: [] } } });
    const { page } = panel;
    await panel.emit("panel:open");
    await page.getByText("Words you add here or with the shortcut show up in this list.").waitFor();
    await page.locator("#add-word").fill("   ");
    await page.keyboard.press("Enter");
    assert.deepEqual(await panel.calls("panel_add"), []);
    await page.locator("#add-word").fill("  كتاب  ");
    assert.equal(await page.locator("#add-word").getAttribute("dir"), "rtl");
    await page.keyboard.press("Enter");
    assert.deepEqual(await panel.calls("panel_add"), [{ text: "كتاب" }]);
    assert.equal(await page.locator("#add-word").inputValue(), "");
    assert.equal(await page.locator("form.typed.filled").count(), 0);
    await panel.close();
  });

  test("one notebook: a disabled picker; none: no picker; a failed recent: the empty line", async () => {
    const panel = await browser.open("panel", {
      answers: {
        state: [{ ok: snapshot({ notebooks: [GERMAN], notebookId: null }) }, { ok: snapshot({ notebooks: [] }) }],
        recent: { reject: "lock" },
      },
    });
    const { page } = panel;
    await panel.emit("panel:open");
    await page.locator("#notebook").waitFor();
    assert.ok(await page.locator("#notebook").isDisabled());
    assert.equal(await page.locator("#notebook").inputValue(), GERMAN.id);
    await page.getByText("Words you add here or with the shortcut show up in this list.").waitFor();
    await panel.emit("settings:changed");
    await page.waitForFunction(() => !document.querySelector("#notebook"));
    await panel.close();
  });

  test("two change events in quick succession: only the second answer is drawn", async () => {
    const panel = await browser.open("panel", {
      answers: { state: { hold: true }, recent: { ok: [] } },
    });
    const { page } = panel;
    await panel.emit("settings:changed");
    await panel.emit("session:changed");
    const second = snapshot({ user: { ...USER, email: "second@example.org" } });
    const first = snapshot({ user: { ...USER, email: "first@example.org" } });
    await page.evaluate(([a, b]) => {
      const [older, newer] = window.__fake.held.splice(0, 2);
      newer.resolve(b);
      setTimeout(() => older.resolve(a), 20);
    }, [first, second]);
    await page.getByText("second@example.org").waitFor();
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 80)));
    assert.equal(await page.locator(".account").innerText(), "second@example.org");
    await panel.close();
  });

  test("not connected: the connect block and its notes", async () => {
    const panel = await browser.open("panel", {
      answers: {
        state: [{ ok: snapshot({ connected: false }) }],
        connect: [{ reject: "cancelled" }, { reject: "offline" }, { reject: "settings lock" }, { ok: null }],
      },
    });
    const { page } = panel;
    await panel.emit("panel:open");
    await page.getByText(
      "Connect this app to your Tobrin account to add words from any app. You allow it in your browser; the app never sees your password.",
    ).waitFor();
    assert.equal(await page.locator(".account").innerText(), "Not connected");
    assert.equal(await page.locator("#add-word").count(), 0);
    assert.equal((await panel.calls("recent")).length, 0);
    const connect = page.getByRole("button", { name: "Connect to Tobrin" });
    await connect.click();
    await page.getByText("Nothing was connected.").waitFor();
    assert.equal(await page.locator(".note").getAttribute("class"), "note");
    await connect.click();
    await page.getByText("You seem to be offline. Try again in a moment.").waitFor();
    assert.equal(await page.locator(".note").getAttribute("class"), "note bad");
    await connect.click();
    await page.getByText("Could not connect. Try again.").waitFor();
    assert.equal(await page.getByRole("button", { name: "Cancel" }).count(), 0, "no cancel in the panel");
    await panel.set("state", { ok: snapshot() });
    await connect.click();
    await page.locator("#add-word").waitFor();
    await panel.close();
  });

  test("a failed state read: header, the note and the footer", async () => {
    const panel = await browser.open("panel", { answers: { state: { reject: "lock" } } });
    const { page } = panel;
    await panel.emit("panel:open");
    await page.getByText("Tobrin could not load your account. Try again in a moment.").waitFor();
    assert.equal(await page.locator(".account").innerText(), "");
    assert.equal(await page.locator(".foot button").count(), 3);
    await panel.close();
  });

  test("on a Mac: the clear window and the Mac symbols", async () => {
    const panel = await browser.open("panel", {
      platform: "macos",
      answers: { state: { ok: snapshot() }, recent: { ok: [] } },
    });
    const { page } = panel;
    await panel.emit("panel:open");
    await page.locator(".hint kbd").waitFor();
    assert.equal(await page.locator("html").getAttribute("data-platform"), "mac");
    assert.equal(await page.locator(".hint kbd").innerText(), "⌘⇧L");
    await panel.close();
  });
});
