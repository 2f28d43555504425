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
  const asWindow = (label) => {
    globalThis.window.__TOBRIN__.label = label;
    calls.length = 0;
  };

  test("arguments go by position to their keys; an absent nullable one is sent as null", async () => {
    const cases = [
      ["popup", () => backend.state(), "state", {}],
      ["popup", () => backend.lookup("N", "cat"), "lookup", { notebookId: "N", headword: "cat", hint: null }],
      ["popup", () => backend.lookup("N", "cat", "h"), "lookup", { notebookId: "N", headword: "cat", hint: "h" }],
      ["popup", () => backend.addWord("N", { headword: "cat" }), "add_word", { notebookId: "N", word: { headword: "cat" } }],
      ["panel", () => backend.openWeb(), "open_web", { wordId: null }],
      ["panel", () => backend.openWeb("W"), "open_web", { wordId: "W" }],
      ["settings", () => backend.setStartOnLogin(false), "set_start_on_login", { on: false }],
    ];
    for (const [label, run, cmd, args] of cases) {
      asWindow(label);
      await run();
      assert.deepEqual(calls, [[cmd, args]], cmd);
    }
  });

  test("a call the native side refuses is still sent as it is: the native side decides", async () => {
    const cases = [
      ["panel", () => backend.lookup("N", "cat"), "lookup", { notebookId: "N", headword: "cat", hint: null }],
      ["popup", () => backend.lookup(undefined, 5), "lookup", { notebookId: undefined, headword: 5, hint: null }],
      ["popup", () => backend.fit("310"), "fit_popup", { height: "310" }],
    ];
    for (const [label, run, cmd, args] of cases) {
      asWindow(label);
      await run();
      assert.deepEqual(calls, [[cmd, args]], cmd);
    }
  });

  test("a rejection reaches the caller unchanged", async () => {
    asWindow("panel");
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
