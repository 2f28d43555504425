import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { backend, directionOf, errorKind, onNativeEvent } from "../../../pages/assets/bridge.js";

const calls = [];
globalThis.window = new EventTarget();
globalThis.window.__TOBRIN__ = {
  platform: "linux",
  label: "popup",
  invoke(cmd, args) {
    calls.push([cmd, args]);
    return cmd === "quit" ? Promise.reject("lock") : Promise.resolve(null);
  },
};

describe("errorKind", () => {
  const cases = [
    ["duplicate", "duplicate"],
    ["no_notebook_for_language", "no_notebook_for_language"],
    ["taken", "taken"],
    ["lock", "error"],
    ["settings lock", "error"],
    [{ kind: "offline" }, "error"],
    [new Error("offline"), "error"],
    [undefined, "error"],
    [null, "error"],
  ];
  for (const [value, kind] of cases) {
    test(`${JSON.stringify(value) ?? "undefined"} -> ${kind}`, () => assert.equal(errorKind(value), kind));
  }
});

describe("backend", () => {
  test("each method calls its command with exactly its argument keys", async () => {
    const table = [
      [() => backend.state(), "state", {}],
      [() => backend.lookup("N", "cat", undefined), "lookup", { notebookId: "N", headword: "cat", hint: null }],
      [() => backend.lookup("N", "cat", "h"), "lookup", { notebookId: "N", headword: "cat", hint: "h" }],
      [() => backend.addWord("N", { headword: "cat" }), "add_word", { notebookId: "N", word: { headword: "cat" } }],
      [() => backend.setNotebook("N"), "set_notebook", { notebookId: "N" }],
      [() => backend.connect(), "connect", {}],
      [() => backend.cancelConnect(), "cancel_connect", {}],
      [() => backend.disconnect(), "disconnect", {}],
      [() => backend.hide(), "hide_popup", {}],
      [() => backend.fit(310), "fit_popup", { height: 310 }],
      [() => backend.accessibility(true), "accessibility", { request: true }],
      [() => backend.openAccessibilitySettings(), "open_accessibility_settings", {}],
      [() => backend.openSettings(), "open_settings", {}],
      [() => backend.getSettings(), "get_settings", {}],
      [() => backend.setShortcut("Alt+K"), "set_shortcut", { shortcut: "Alt+K" }],
      [() => backend.answerDesktopShortcut(true), "answer_desktop_shortcut", { agreed: true }],
      [() => backend.setStartOnLogin(false), "set_start_on_login", { on: false }],
      [() => backend.appInfo(), "app_info", {}],
      [() => backend.recent(), "recent", {}],
      [() => backend.addTyped("cat"), "panel_add", { text: "cat" }],
      [() => backend.hidePanel(), "hide_panel", {}],
      [() => backend.fitPanel(200), "fit_panel", { height: 200 }],
      [() => backend.openWeb("W"), "open_web", { wordId: "W" }],
      [() => backend.openWeb(), "open_web", { wordId: null }],
    ];
    assert.equal(Object.keys(backend).length, 23);
    for (const [run, cmd, args] of table) {
      calls.length = 0;
      await run();
      assert.deepEqual(calls, [[cmd, args]], cmd);
    }
  });

  test("a rejection reaches the caller unchanged", async () => {
    await assert.rejects(backend.quit(), (value) => value === "lock");
  });

  test("a missing shell gives a rejection, not a throw", async () => {
    const saved = globalThis.window.__TOBRIN__;
    delete globalThis.window.__TOBRIN__;
    try {
      const pending = backend.state();
      await assert.rejects(pending);
    } finally {
      globalThis.window.__TOBRIN__ = saved;
    }
  });
});

describe("onNativeEvent", () => {
  test("calls the handler for its own event name only, until unregistered", async () => {
    const seen = [];
    const stop = await onNativeEvent("recent:changed", (event) => seen.push(event.detail.name));
    // The shell's CustomEvent, built from Event: node 18 has no CustomEvent.
    const send = (name) => globalThis.window.dispatchEvent(Object.assign(new Event("tobrin:event"), { detail: { name } }));
    send("recent:changed");
    send("panel:open");
    stop();
    send("recent:changed");
    assert.deepEqual(seen, ["recent:changed"]);
  });
});

describe("text direction", () => {
  const cases = [
    ["hello", "ltr"],
    ["hello שלום", "rtl"],
    ["کتاب", "rtl"],
    ["ﻻ", "rtl"],
    ["", "ltr"],
  ];
  for (const [text, dir] of cases) {
    test(`${JSON.stringify(text)} -> ${dir}`, () => assert.equal(directionOf(text), dir));
  }
});
