import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { startBrowser } from "../support/browser.mjs";
import { ENGLISH, GERMAN, USER, snapshot } from "../support/fixtures.mjs";

let browser;
before(async () => {
  browser = await startBrowser();
});
after(() => browser?.stop());

const SETTINGS = { shortcut: "CommandOrControl+Shift+L", startOnLogin: true, developmentBuild: false };
const INFO = { version: "0.1.1", apiOrigin: "http://127.0.0.1:8787", appOrigin: "http://127.0.0.1:8788", autostartEnabled: true };

function answers(overrides = {}) {
  return {
    state: { ok: snapshot({ capture: null }) },
    get_settings: { ok: SETTINGS },
    app_info: { ok: INFO },
    ...overrides,
  };
}

const texts = (locator) => locator.evaluateAll((nodes) => nodes.map((node) => node.textContent));

describe("settings page", () => {
  test("the seven sections, in order, for a connected account on Linux", async () => {
    const settings = await browser.open("settings", {
      answers: answers({ get_settings: { ok: { ...SETTINGS, developmentBuild: true } } }),
    });
    const { page } = settings;
    await page.locator("#about").waitFor();
    assert.deepEqual(await texts(page.locator("section.section > h2")), [
      "Account",
      "Shortcut",
      "Reading the selection",
      "Notebook",
      "Start",
      "What leaves this computer",
      "About",
    ]);
    assert.deepEqual(await texts(page.locator("section.section")).then((l) => l.length), 7);
    assert.deepEqual(
      await page.locator("section.section").evaluateAll((nodes) => nodes.map((node) => node.id)),
      ["account", "shortcut", "reading", "notebook", "startup", "privacy", "about"],
    );
    assert.equal(await page.locator("h1").innerText(), "Tobrin");
    assert.equal(
      await page.locator(".lead").innerText(),
      "Select a word in any app and press Ctrl+Shift+L. Its meaning shows while it goes into your notebook.",
    );
    assert.deepEqual(await texts(page.locator("#account .grow > div")), [USER.displayName, USER.email]);
    await page.getByText("Listed under Settings, Signed-in devices in Tobrin as “Desktop app”.").waitFor();
    assert.equal(await page.locator("#shortcut kbd.keys").innerText(), "Ctrl+Shift+L");
    assert.equal(
      await page.locator("#reading p.dim").innerText(),
      "Tobrin reads the selected text through the desktop’s accessibility interface (AT-SPI). Where an app does not offer it, Tobrin copies the selection and then puts your clipboard back as it was.",
    );
    const select = page.getByRole("combobox", { name: "Notebook for new words" });
    assert.equal(await select.inputValue(), ENGLISH.id);
    await select.selectOption(GERMAN.id);
    assert.deepEqual(await settings.calls("set_notebook"), [{ notebookId: GERMAN.id }]);
    const box = page.getByRole("checkbox", { name: "Open Tobrin when I log in" });
    assert.ok(await box.isChecked());
    await box.click();
    assert.deepEqual(await settings.calls("set_start_on_login"), [{ on: false }]);
    await page.getByText("This is a development build (http://127.0.0.1:8787); it never adds itself to your login items.").waitFor();
    await page.getByText("Tobrin follows your system’s light or dark appearance.").waitFor();
    assert.equal(await page.locator("#privacy li").count(), 3);
    assert.equal(await page.locator("#about p").innerText(), "Tobrin for Linux, version 0.1.1");
    await settings.close();
  });

  test("on a Mac: the permission row, the Mac texts, and a redraw on focus", async () => {
    const settings = await browser.open("settings", {
      platform: "macos",
      answers: answers({ state: { ok: snapshot({ capture: null, permission: "missing" }) } }),
    });
    const { page } = settings;
    await page.getByText("Accessibility is not allowed yet.").waitFor();
    assert.equal(await page.getByRole("button", { name: "Open System Settings" }).getAttribute("class"), "btn primary");
    await page.getByText("macOS asks before an app may read what you select in other apps.", { exact: false }).waitFor();
    assert.equal(await page.locator(".lead").innerText(), "Select a word in any app and press ⌘⇧L. Its meaning shows while it goes into your notebook.");
    assert.equal(await page.locator("#about p").innerText(), "Tobrin for macOS, version 0.1.1");
    await page.getByRole("button", { name: "Open System Settings" }).click();
    assert.equal((await settings.calls("open_accessibility_settings")).length, 1);
    await settings.set("state", { ok: snapshot({ capture: null, permission: "granted" }) });
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await page.getByText("Accessibility is allowed.").waitFor();
    assert.equal(await page.getByRole("button", { name: "Open System Settings" }).getAttribute("class"), "btn");
    assert.equal(await page.getByText("This is a development build", { exact: false }).count(), 0);
    await settings.close();
  });

  test("on Windows: the Windows texts", async () => {
    const settings = await browser.open("settings", {
      platform: "windows",
      answers: answers({ get_settings: { ok: { ...SETTINGS, shortcut: "Super+Alt+K" } } }),
    });
    const { page } = settings;
    await page.locator("#about").waitFor();
    assert.equal(await page.locator("#about p").innerText(), "Tobrin for Windows, version 0.1.1");
    assert.equal(await page.locator("#shortcut kbd").innerText(), "Win+Alt+K");
    await page.getByText("Tobrin reads the selected text through Windows UI Automation.", { exact: false }).waitFor();
    await settings.close();
  });

  test("no display name: the e-mail twice; the notebook texts without a list", async () => {
    const settings = await browser.open("settings", {
      answers: answers({
        state: [
          { ok: snapshot({ capture: null, user: { ...USER, displayName: "" }, notebooks: [], notebookId: null }) },
          { ok: snapshot({ connected: false, capture: null }) },
          { ok: snapshot({ capture: null, notebookId: null }) },
        ],
      }),
    });
    const { page } = settings;
    await page.locator("#about").waitFor();
    assert.deepEqual(await texts(page.locator("#account .grow > div")), [USER.email, USER.email]);
    assert.equal(await page.locator("#notebook p").innerText(), "Create a notebook in Tobrin first.");
    assert.equal(await page.locator("#notebook select").count(), 0);
    await settings.emit("session:changed");
    await page.getByText("Connect to choose the notebook new words go to.").waitFor();
    await settings.emit("settings:changed");
    await page.locator("#notebook select").waitFor();
    assert.equal(await page.locator("#notebook select").inputValue(), "", "a null notebook selects nothing");
    await settings.close();
  });

  test("connect: waiting with Cancel, then each failure's note, then success redraws", async () => {
    const settings = await browser.open("settings", {
      answers: answers({
        state: { ok: snapshot({ connected: false, capture: null }) },
        connect: [{ hold: true }, { reject: "cancelled" }, { reject: "offline" }, { ok: null }],
      }),
    });
    const { page } = settings;
    await page.getByText("Not connected. You allow this app in your browser; it never sees your password.").waitFor();
    const connect = page.getByRole("button", { name: "Connect to Tobrin" });
    await connect.click();
    const waiting = page.getByRole("button", { name: "Waiting for the browser…" });
    assert.ok(await waiting.isDisabled());
    await page.getByText("Allow Tobrin in the browser tab that just opened.").waitFor();
    await page.locator("#account").getByRole("button", { name: "Cancel" }).click();
    assert.equal((await settings.calls("cancel_connect")).length, 1);
    await settings.settle("connect", "reject", "timeout");
    await page.getByText("The browser did not answer in time. Try again.").waitFor();
    assert.equal(await page.locator("#account .note").getAttribute("class"), "note bad");
    assert.ok(await connect.isEnabled());
    assert.equal(await page.locator("#account").getByRole("button", { name: "Cancel" }).count(), 0);
    await connect.click();
    await page.getByText("Nothing was connected.").waitFor();
    assert.equal(await page.locator("#account .note").getAttribute("class"), "note");
    await connect.click();
    await page.getByText("Could not connect. Try again.").waitFor();
    await settings.set("state", { ok: snapshot({ capture: null }) });
    await connect.click();
    await page.getByRole("button", { name: "Sign out" }).waitFor();
    await settings.close();
  });

  test("connect: coming back from the browser redraws, and the wait and its outcome stay", async () => {
    const settings = await browser.open("settings", {
      answers: answers({
        state: { ok: snapshot({ connected: false, capture: null }) },
        connect: { hold: true },
      }),
    });
    const { page } = settings;
    const account = page.locator("#account");
    const focus = () => page.evaluate(() => window.dispatchEvent(new Event("focus")));
    // A redraw is done once every read of it has answered.
    const redrawn = async (reads) => {
      await focus();
      await page.waitForFunction((n) => window.__fake.callsOf("app_info").length === n, reads);
    };
    await page.getByRole("button", { name: "Connect to Tobrin" }).click();
    await redrawn(2);
    const waiting = account.getByRole("button", { name: "Waiting for the browser…" });
    assert.ok(await waiting.isDisabled());
    assert.equal(await account.getByRole("button", { name: "Connect to Tobrin" }).count(), 0);
    assert.equal(await account.locator(".note").innerText(), "Allow Tobrin in the browser tab that just opened.");
    await account.getByRole("button", { name: "Cancel" }).click();
    assert.equal((await settings.calls("cancel_connect")).length, 1);

    await settings.settle("connect", "reject", "timeout");
    const connect = account.getByRole("button", { name: "Connect to Tobrin" });
    await connect.waitFor();
    assert.ok(await connect.isEnabled());
    assert.equal(await account.getByRole("button", { name: "Cancel" }).count(), 0);
    const note = account.locator(".note");
    assert.deepEqual(
      [await note.innerText(), await note.getAttribute("class")],
      ["The browser did not answer in time. Try again.", "note bad"],
    );
    // Still there after the next redraw: the user may only now look.
    await redrawn(3);
    assert.equal(await note.innerText(), "The browser did not answer in time. Try again.");
    assert.ok(await connect.isEnabled());
    await settings.close();
  });

  test("start at login: a development build shows what is registered, not the saved choice", async () => {
    const dev = { ...SETTINGS, startOnLogin: true, developmentBuild: true };
    const cases = [
      // [what, settings, autostartEnabled, checked, enabled]
      ["release build", SETTINGS, false, true, true],
      ["release build, unticked", { ...SETTINGS, startOnLogin: false }, true, false, true],
      ["development build, nothing registered", dev, false, false, false],
      ["development build, an entry left by a release build", dev, true, true, true],
    ];
    for (const [what, saved, registered, checked, enabled] of cases) {
      const settings = await browser.open("settings", {
        answers: answers({ get_settings: { ok: saved }, app_info: { ok: { ...INFO, autostartEnabled: registered } } }),
      });
      const box = settings.page.getByRole("checkbox", { name: "Open Tobrin when I log in" });
      await box.waitFor();
      assert.deepEqual([await box.isChecked(), await box.isEnabled()], [checked, enabled], what);
      await settings.close();
    }
  });

  test("shortcut recording: Shift+A and a bare letter ignored, Escape keeps the old one", async () => {
    const settings = await browser.open("settings", {
      answers: answers({
        set_shortcut: [{ reject: "taken" }, { reject: "settings lock" }, { ok: "CommandOrControl+Shift+K" }],
      }),
    });
    const { page } = settings;
    const keys = page.locator("#shortcut kbd.keys");
    const note = page.locator("#shortcut .note");
    const change = page.getByRole("button", { name: "Change" });
    await keys.waitFor();

    await change.click();
    assert.equal(await keys.innerText(), "Press the new shortcut…");
    assert.ok(await change.isDisabled());
    assert.equal(await note.innerText(), "Use at least one of Ctrl or Alt, then a letter or a number. Esc keeps the old one.");
    await page.keyboard.press("Shift+A");
    await page.keyboard.press("A");
    await page.keyboard.press("Control+Minus");
    assert.equal(await keys.innerText(), "Press the new shortcut…", "still recording");
    await page.keyboard.press("Escape");
    assert.equal(await keys.innerText(), "Ctrl+Shift+L");
    assert.equal(await note.innerText(), "");
    assert.ok(await change.isEnabled());
    assert.deepEqual(await settings.calls("set_shortcut"), []);

    await change.click();
    await page.keyboard.press("Control+Alt+K");
    await page.getByText("Another app or the system uses that shortcut. Try another.").waitFor();
    assert.equal(await keys.innerText(), "Ctrl+Shift+L");
    assert.equal(await note.getAttribute("class"), "note bad");

    await change.click();
    await page.keyboard.press("Control+Digit5");
    await page.getByText("Could not change the shortcut. Try again.").waitFor();

    await change.click();
    await page.keyboard.press("Control+Shift+KeyK");
    await page.getByText("Saved.").waitFor();
    assert.equal(await keys.innerText(), "Ctrl+Shift+K");
    assert.deepEqual(await settings.calls("set_shortcut"), [
      { shortcut: "CommandOrControl+Alt+K" },
      { shortcut: "CommandOrControl+5" },
      { shortcut: "CommandOrControl+Shift+K" },
    ]);
    // Recording is over: keys reach the page again.
    await page.keyboard.press("Control+Alt+J");
    assert.equal((await settings.calls("set_shortcut")).length, 3);
    await settings.close();
  });

  test("where the desktop carries the shortcut, the section says how to set it up", async () => {
    const setup = (mechanism, instructions = null, extra = {}) => ({
      ...SETTINGS,
      shortcutSetup: { mechanism, instructions, needsAgreement: false, agreed: false, ...extra },
    });
    const cases = [
      ["own grab", setup("own_grab"), null],
      ["sway", setup("compositor_config", "bindsym Ctrl+Shift+l exec /usr/bin/tobrin --capture",
        { desktopName: "sway" }),
        "bindsym Ctrl+Shift+l exec /usr/bin/tobrin --capture",
        "Add this line to your sway configuration, then reload it:"],
      ["another desktop", setup("by_hand", "/usr/bin/tobrin --capture"), "/usr/bin/tobrin --capture",
        "Your desktop listens for shortcuts itself."],
      // The desktop's own words for the keys it bound, which may differ.
      ["desktop request", setup("desktop_request", "Ctrl+Alt+D"), "Ctrl+Alt+D",
        "Your desktop listens for the shortcut"],
      ["desktop request before binding", setup("desktop_request"), null,
        "Your desktop listens for the shortcut"],
      ["KDE", setup("desktop_service", null, { desktopName: "KDE" }), null,
        "KDE listens for the shortcut and tells Tobrin. Its Shortcuts settings list it under Tobrin."],
      ["desktop asking the user", setup("desktop_request", null, { status: "waiting" }), null,
        "Waiting for your desktop to take the shortcut"],
      // Nothing holds the keys: said plainly, with what to do.
      ["own keys held elsewhere", setup("own_grab", null, { status: "not_held" }), null,
        "The shortcut does nothing now: another app or the system holds these keys. Choose other keys with Change."],
      ["KDE gave the keys away", setup("desktop_service", null, { status: "not_held", desktopName: "KDE" }), null,
        "KDE gave these keys to another shortcut. Choose other keys with Change, or give Tobrin keys in KDE's Shortcuts settings."],
      ["desktop request left them unbound", setup("desktop_request", null, { status: "not_held" }), null,
        "your desktop did not give these keys to Tobrin"],
    ];
    for (const [what, answer, line, sentence] of cases) {
      const settings = await browser.open("settings", { answers: answers({ get_settings: { ok: answer } }) });
      const { page } = settings;
      await page.locator("#shortcut kbd.keys").waitFor();
      assert.deepEqual(await texts(page.locator("#shortcut code.command")), line ? [line] : [], what);
      if (sentence) {
        assert.ok((await page.locator("#shortcut").innerText()).includes(sentence), what);
      }
      // The warning shows only where nothing holds the keys.
      assert.equal(await page.locator("#shortcut .note.bad").count(),
        answer.shortcutSetup.status === "not_held" ? 1 : 0, what);
      await settings.close();
    }
  });

  test("GNOME: the custom shortcut is added only on the button, and removed the same way", async () => {
    const gnome = (agreed) => ({
      ...SETTINGS,
      shortcutSetup: {
        mechanism: "desktop_settings", instructions: null, needsAgreement: true, agreed, desktopName: "GNOME",
      },
    });
    const settings = await browser.open("settings", {
      answers: answers({
        get_settings: [{ ok: gnome(false) }, { ok: gnome(true) }],
        answer_desktop_shortcut: [{ reject: "error" }, { ok: gnome(true).shortcutSetup }],
      }),
    });
    const { page } = settings;
    const add = page.getByRole("button", { name: "Add to GNOME" });
    await add.waitFor();
    await page.getByText(
      "GNOME listens for shortcuts itself. Add this one to GNOME's keyboard shortcuts so that it works in every app.",
    ).waitFor();
    assert.deepEqual(await settings.calls("answer_desktop_shortcut"), []);
    await add.click();
    await page.getByText("GNOME's keyboard settings could not be changed. Try again.").waitFor();
    assert.ok(await add.isEnabled());
    await add.click();
    assert.deepEqual(await settings.calls("answer_desktop_shortcut"), [{ agreed: true }, { agreed: true }]);
    await settings.close();
  });

  test("shortcut recording on a Mac: Command+Shift+K saves CommandOrControl+Shift+K", async () => {
    const settings = await browser.open("settings", {
      platform: "macos",
      answers: answers({ set_shortcut: { ok: "CommandOrControl+Shift+K" } }),
    });
    const { page } = settings;
    await page.getByRole("button", { name: "Change" }).click();
    assert.equal(
      await page.locator("#shortcut .note").innerText(),
      "Use at least one of ⌘, ⌃ or ⌥, then a letter or a number. Esc keeps the old one.",
    );
    await page.keyboard.press("Meta+Shift+KeyK");
    await page.getByText("Saved.").waitFor();
    assert.equal(await page.locator("#shortcut kbd").innerText(), "⌘⇧K");
    assert.deepEqual(await settings.calls("set_shortcut"), [{ shortcut: "CommandOrControl+Shift+K" }]);
    await settings.close();
  });

  test("a redraw during recording ends it", async () => {
    const settings = await browser.open("settings", { answers: answers() });
    const { page } = settings;
    await page.getByRole("button", { name: "Change" }).click();
    await settings.emit("settings:changed");
    await page.waitForFunction(() => document.querySelector("#shortcut kbd").textContent === "Ctrl+Shift+L");
    await page.keyboard.press("Control+Alt+K");
    assert.deepEqual(await settings.calls("set_shortcut"), []);
    await settings.close();
  });

  test("sign-out asks first; Cancel redraws, the second Sign out disconnects", async () => {
    const settings = await browser.open("settings", {
      answers: answers({ disconnect: { hold: true } }),
    });
    const { page } = settings;
    await page.getByRole("button", { name: "Sign out" }).click();
    await page.getByText("Sign out of Tobrin on this computer?").waitFor();
    assert.equal(await page.getByRole("button", { name: "Sign out" }).getAttribute("class"), "btn danger");
    await page.getByRole("button", { name: "Cancel" }).click();
    await page.getByText(USER.displayName).waitFor();
    assert.deepEqual(await settings.calls("disconnect"), []);

    await page.getByRole("button", { name: "Sign out" }).click();
    await page.getByRole("button", { name: "Sign out" }).click();
    assert.equal((await settings.calls("disconnect")).length, 1);
    await settings.set("state", { ok: snapshot({ connected: false, capture: null }) });
    await settings.settle("disconnect", "resolve", null);
    await page.getByText("Not connected. You allow this app in your browser; it never sees your password.").waitFor();
    await settings.close();
  });

  test("a failed read: the single note", async () => {
    const settings = await browser.open("settings", {
      answers: answers({ app_info: { reject: "error" } }),
    });
    const { page } = settings;
    await page.getByText("Settings could not be read. Close this window and open it again.").waitFor();
    assert.equal(await page.locator("#root > *").count(), 1);
    assert.equal(await page.locator("#root > p").getAttribute("class"), "note bad");
    await settings.close();
  });
});

describe("settings window size", () => {
  // The window opens at 1160 × 600: the page must show whole there, in its
  // tallest states, and stay readable in one column at the 440 × 520 minimum.
  const LONG_NAME = { ...USER, displayName: "Maximilian Alexander von Habsburg-Lothringen" };
  const STATES = [
    ["connected, development build", answers({ get_settings: { ok: { ...SETTINGS, developmentBuild: true } } })],
    ["connected, a long name", answers({ state: { ok: snapshot({ capture: null, user: LONG_NAME }) } })],
    ["signed out", answers({ state: { ok: snapshot({ capture: null, connected: false }) } })],
  ];
  for (const [name, state] of STATES) {
    test(`${name}: no scrolling at the default size`, async () => {
      const settings = await browser.open("settings", { answers: state });
      const { page } = settings;
      await page.locator("#about").waitFor();
      const fits = await page.evaluate(() => ({
        height: document.documentElement.scrollHeight,
        width: document.documentElement.scrollWidth,
        inner: [window.innerWidth, window.innerHeight],
      }));
      assert.deepEqual([fits.width, fits.height <= fits.inner[1]], [fits.inner[0], true], JSON.stringify(fits));
      // Every section's bottom edge inside the window.
      const bottoms = await page.locator("section.section").evaluateAll((nodes) =>
        nodes.map((node) => node.getBoundingClientRect().bottom),
      );
      for (const bottom of bottoms) assert.ok(bottom <= 600, `a section ends at ${bottom}`);

      await page.setViewportSize({ width: 440, height: 520 });
      const narrow = await page.evaluate(() => ({
        width: document.documentElement.scrollWidth,
        lefts: [...new Set([...document.querySelectorAll("section.section")].map((n) => n.getBoundingClientRect().left))],
      }));
      assert.deepEqual(narrow, { width: 440, lefts: [24] }, "one column, no sideways scrolling");
      await settings.close();
    });
  }
});
