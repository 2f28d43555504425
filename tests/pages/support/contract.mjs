// Compares the native command surface, as tobrin-harness writes it out
// ({"ctl":"contract"}), with the pages' bridge: command names, the windows
// that may call each, argument keys with their types, and the rejection
// texts against the pages' error kinds.
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

// Rejection texts the pages read as "error" on purpose: messages, not kinds.
export const READ_AS_ERROR = Object.freeze(["lock", "settings lock"]);
// Error kinds the pages know though the native side never sends them.
export const PAGES_ONLY_KINDS = Object.freeze(["no_notebook_for_language"]);

const argumentText = ({ key, type, nullable }) => `${key}: ${type}${nullable ? " or null" : ""}`;
const listText = (list) => `[${list.join(", ")}]`;

// The differences as sentences, native first; empty when the two agree.
export function compareContract(native, { commands, errorKinds }) {
  const differences = [];
  const bridgeByName = new Map(commands.map((command) => [command.name, command]));
  const nativeNames = new Set(native.commands.map((command) => command.name));
  for (const row of native.commands) {
    const command = bridgeByName.get(row.name);
    if (!command) {
      differences.push(`${row.name}: in the native table, missing from bridge.js`);
      continue;
    }
    const nativeCallers = listText(row.callers);
    const bridgeCallers = listText(command.callers);
    if (nativeCallers !== bridgeCallers) {
      differences.push(`${row.name}: callers native ${nativeCallers}, bridge.js ${bridgeCallers}`);
    }
    const nativeArgs = listText(row.arguments.map(argumentText));
    const bridgeArgs = listText(command.args.map(argumentText));
    if (nativeArgs !== bridgeArgs) {
      differences.push(`${row.name}: arguments native ${nativeArgs}, bridge.js ${bridgeArgs}`);
    }
  }
  for (const command of commands) {
    if (!nativeNames.has(command.name)) {
      differences.push(`${command.name}: in bridge.js, missing from the native table`);
    }
  }
  const kinds = new Set(errorKinds);
  for (const text of native.rejections) {
    if (!kinds.has(text) && !READ_AS_ERROR.includes(text)) {
      differences.push(`rejection "${text}": sent by the native side, not an error kind of the pages`);
    }
  }
  for (const kind of errorKinds) {
    if (!native.rejections.includes(kind) && !PAGES_ONLY_KINDS.includes(kind)) {
      differences.push(`error kind "${kind}": known to the pages, never sent by the native side`);
    }
  }
  return differences;
}

// The contract tobrin-harness prints; throws with the harness's own output
// when there is none.
export function nativeContract(harness) {
  const configDir = mkdtempSync(join(tmpdir(), "tobrin-contract-"));
  try {
    const run = spawnSync(harness, ["--config-dir", configDir], {
      input: '{"ctl":"contract"}\n',
      encoding: "utf8",
    });
    const line = (run.stdout ?? "").split("\n").find((each) => each.startsWith('{"contract"'));
    if (run.status !== 0 || !line) {
      throw new Error(`${harness} printed no contract (status ${run.status}): ${run.error ?? ""}${run.stdout}${run.stderr}`);
    }
    return JSON.parse(line).contract;
  } finally {
    rmSync(configDir, { recursive: true, force: true });
  }
}
