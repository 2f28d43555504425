import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { dirname, join } from "node:path";
import { describe, test } from "node:test";
import { fileURLToPath } from "node:url";

import { COMMANDS, ERROR_KINDS } from "../../../pages/assets/bridge.js";
import { compareContract, nativeContract } from "../support/contract.mjs";

const repo = join(dirname(fileURLToPath(import.meta.url)), "../../..");

// TOBRIN_HARNESS names the harness (ctest sets it); otherwise the one in
// build/, when it has been built.
const harness = process.env.TOBRIN_HARNESS ?? join(repo, "build/tools/harness/tobrin-harness");
const harnessMissing =
  !process.env.TOBRIN_HARNESS && !existsSync(harness)
    ? `no ${harness}: build tobrin-harness (or set TOBRIN_HARNESS) to compare the bridge with the native table`
    : false;

describe("the bridge against the native command table", () => {
  test("names, callers, argument keys and types, rejection kinds", { skip: harnessMissing }, () => {
    const differences = compareContract(nativeContract(harness), { commands: COMMANDS, errorKinds: ERROR_KINDS });
    assert.deepEqual(differences, [], `bridge.js and the native table differ:\n  ${differences.join("\n  ")}`);
  });
});

describe("compareContract", () => {
  const arg = (key, type, nullable = false) => ({ key, type, nullable });
  const native = () => ({
    commands: [
      { name: "lookup", callers: ["popup"], arguments: [arg("notebookId", "string"), arg("hint", "string", true)] },
      { name: "quit", callers: ["panel"], arguments: [] },
    ],
    rejections: ["offline", "error", "lock"],
  });
  const pages = () => ({
    commands: [
      { method: "lookup", name: "lookup", callers: ["popup"], args: [arg("notebookId", "string"), arg("hint", "string", true)] },
      { method: "quit", name: "quit", callers: ["panel"], args: [] },
    ],
    errorKinds: ["offline", "error", "no_notebook_for_language"],
  });

  test("agreeing sides, with the known exceptions on both, give no difference", () => {
    assert.deepEqual(compareContract(native(), pages()), []);
  });

  const cases = [
    {
      name: "a command renamed on the native side",
      plant: (n) => (n.commands[1].name = "exit"),
      expect: ["exit: in the native table, missing from bridge.js", "quit: in bridge.js, missing from the native table"],
    },
    {
      name: "an argument key that differs",
      plant: (n, p) => (p.commands[0].args[0].key = "notebook"),
      expect: ["lookup: arguments native [notebookId: string, hint: string or null], bridge.js [notebook: string, hint: string or null]"],
    },
    {
      name: "an argument type that differs",
      plant: (n) => (n.commands[0].arguments[0].type = "number"),
      expect: ["lookup: arguments native [notebookId: number, hint: string or null], bridge.js [notebookId: string, hint: string or null]"],
    },
    {
      name: "an argument that may be null on one side only",
      plant: (n) => (n.commands[0].arguments[1].nullable = false),
      expect: ["lookup: arguments native [notebookId: string, hint: string], bridge.js [notebookId: string, hint: string or null]"],
    },
    {
      name: "an argument the bridge does not send",
      plant: (n, p) => p.commands[0].args.pop(),
      expect: ["lookup: arguments native [notebookId: string, hint: string or null], bridge.js [notebookId: string]"],
    },
    {
      name: "a window granted on one side only",
      plant: (n, p) => p.commands[1].callers.push("settings"),
      expect: ["quit: callers native [panel], bridge.js [panel, settings]"],
    },
    {
      name: "a new native rejection the pages do not know",
      plant: (n) => n.rejections.push("busy"),
      expect: ['rejection "busy": sent by the native side, not an error kind of the pages'],
    },
    {
      name: "an error kind the native side no longer sends",
      plant: (n) => n.rejections.shift(),
      expect: ['error kind "offline": known to the pages, never sent by the native side'],
    },
  ];
  for (const { name, plant, expect } of cases) {
    test(name, () => {
      const n = native();
      const p = pages();
      plant(n, p);
      assert.deepEqual(compareContract(n, p), expect);
    });
  }
});
