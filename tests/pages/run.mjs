// Runs every *.test.mjs under tests/pages with node's test runner, one file
// at a time (the browser tests share one chromium). Works on node 18, whose
// runner has no --test-concurrency and reads no directory arguments the way
// later versions do.
import { spawnSync } from "node:child_process";
import { readdirSync } from "node:fs";
import { dirname, join, relative } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));

function testFiles(folder) {
  return readdirSync(folder, { withFileTypes: true })
    .flatMap((entry) => {
      const path = join(folder, entry.name);
      if (entry.isDirectory()) return testFiles(path);
      return entry.name.endsWith(".test.mjs") ? [path] : [];
    })
    .sort();
}

const only = process.argv.slice(2);
const files = testFiles(here).filter(
  (file) => only.length === 0 || only.some((part) => relative(here, file).includes(part)),
);
if (files.length === 0) {
  console.error(`no test files under ${here} match ${only.join(" ")}`);
  process.exit(1);
}
const failed = [];
for (const file of files) {
  const run = spawnSync(process.execPath, ["--test", file], { stdio: "inherit" });
  if (run.status !== 0) failed.push(relative(here, file));
}
if (failed.length > 0) {
  console.error(`failed: ${failed.join(", ")}`);
  process.exit(1);
}
