import assert from "node:assert/strict";
import { describe, test } from "node:test";

import {
  isMacPlatform,
  keyNameFromCode,
  shortcutFromKeyEvent,
  shortcutLabel,
} from "../../../pages/assets/shortcut.js";

describe("isMacPlatform", () => {
  for (const [platform, mac] of [["MacIntel", true], ["macos", true], ["linux", false], ["windows", false], ["", false]]) {
    test(`${platform || "(empty)"} -> ${mac}`, () => assert.equal(isMacPlatform(platform), mac));
  }
});

describe("shortcutLabel", () => {
  const cases = [
    ["CommandOrControl+Shift+L", true, "macos", "⌘⇧L"],
    ["CommandOrControl+Shift+L", false, "linux", "Ctrl+Shift+L"],
    ["Alt+Space", true, "macos", "⌥Space"],
    ["Alt+Space", false, "windows", "Alt+Space"],
    ["CmdOrCtrl+Control+Option+F13", true, "macos", "⌘⌃⌥F13"],
    ["Ctrl+Option+K", false, "linux", "Ctrl+Alt+K"],
    ["Super+K", false, "windows", "Win+K"],
    ["Command+K", false, "linux", "Super+K"],
    ["Cmd+K", true, "macos", "⌘K"],
  ];
  for (const [accelerator, mac, platform, label] of cases) {
    test(`${accelerator} on ${platform}`, () => assert.equal(shortcutLabel(accelerator, mac, platform), label));
  }
});

describe("keyNameFromCode", () => {
  const cases = [
    ["KeyA", "A"],
    ["KeyZ", "Z"],
    ["Digit0", "0"],
    ["Digit9", "9"],
    ["F1", "F1"],
    ["F10", "F10"],
    ["F19", "F19"],
    ["F24", "F24"],
    ["F25", null],
    ["F0", null],
    ["F01", null],
    ["Space", "Space"],
    ["Minus", null],
    ["Numpad1", null],
    ["Keya", null],
    ["", null],
    [undefined, null],
  ];
  for (const [code, name] of cases) {
    test(`${code} -> ${name}`, () => assert.equal(keyNameFromCode(code), name));
  }
});

describe("shortcutFromKeyEvent", () => {
  const press = (code, mods = {}) => ({ code, metaKey: false, ctrlKey: false, altKey: false, shiftKey: false, ...mods });
  const cases = [
    ["mac Command+Shift+L", press("KeyL", { metaKey: true, shiftKey: true }), true, "CommandOrControl+Shift+L"],
    ["mac Control+Shift+L", press("KeyL", { ctrlKey: true, shiftKey: true }), true, "Control+Shift+L"],
    ["mac Command+Control+K", press("KeyK", { metaKey: true, ctrlKey: true }), true, "CommandOrControl+Control+K"],
    ["mac Command+F13", press("F13", { metaKey: true }), true, "CommandOrControl+F13"],
    ["mac Option+Space", press("Space", { altKey: true }), true, "Alt+Space"],
    ["elsewhere Control+Alt+K", press("KeyK", { ctrlKey: true, altKey: true }), false, "CommandOrControl+Alt+K"],
    ["elsewhere Windows+K", press("KeyK", { metaKey: true }), false, "Super+K"],
    ["elsewhere Control+Shift+7", press("Digit7", { ctrlKey: true, shiftKey: true }), false, "CommandOrControl+Shift+7"],
    ["Shift+A", press("KeyA", { shiftKey: true }), false, null],
    ["A alone", press("KeyA"), true, null],
    ["Command+Minus", press("Minus", { metaKey: true }), true, null],
    ["Command+F25", press("F25", { metaKey: true }), true, null],
    ["a bare modifier", press("ShiftLeft", { shiftKey: true, ctrlKey: true }), false, null],
  ];
  for (const [name, event, mac, expected] of cases) {
    test(name, () => assert.equal(shortcutFromKeyEvent(event, mac), expected));
  }
});
