import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { relativeAge } from "../../../pages/assets/age.js";

describe("relativeAge", () => {
  const now = Date.UTC(2026, 0, 10, 12, 0, 0);
  const s = 1000;
  const m = 60 * s;
  const h = 60 * m;
  const cases = [
    [30 * s, "just now"],
    [59 * s + 999, "just now"],
    [61 * s, "1 min ago"],
    [59 * m, "59 min ago"],
    [60 * m, "1 h ago"],
    [23 * h + 59 * m, "23 h ago"],
    [24 * h, "yesterday"],
    [47 * h, "yesterday"],
    [48 * h, "2 d ago"],
    [30 * 24 * h, "30 d ago"],
    [-5 * m, "just now"],
  ];
  for (const [elapsed, text] of cases) {
    test(`${elapsed} ms -> ${text}`, () => assert.equal(relativeAge(now - elapsed, now), text));
  }
});
