// Whether the card and panel pages keep anything from one opening to the
// next: each page in Debian's chromium with the test pages' fake shell,
// driven through many openings, with the JavaScript heap, DOM nodes and
// listeners printed after a full garbage collection every `step` rounds.
//   node bench/pages/page_memory.mjs [rounds, default 1000] [step, default 250]
// Prints figures; nothing passes or fails.
import { startBrowser } from "../../tests/pages/support/browser.mjs";
import { CARD, ENGLISH, recentWord, snapshot } from "../../tests/pages/support/fixtures.mjs";

const rounds = Number(process.argv[2] ?? 1000);
const step = Number(process.argv[3] ?? 250);

async function probe(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("HeapProfiler.enable");
  return async () => {
    // The fake shell's record of calls is the test's, not the page's.
    await page.evaluate(() => {
      window.__fake.calls.length = 0;
    });
    await cdp.send("HeapProfiler.collectGarbage");
    const heap = await cdp.send("Runtime.getHeapUsage");
    const dom = await cdp.send("Memory.getDOMCounters");
    return { heapKb: heap.usedSize / 1024, nodes: dom.nodes, listeners: dom.jsEventListeners };
  };
}

function line(name, round, figures) {
  console.log(
    `${name.padEnd(6)} after ${String(round).padStart(5)}: heap ${figures.heapKb.toFixed(0).padStart(6)} KB, ` +
      `${String(figures.nodes).padStart(5)} nodes, ${String(figures.listeners).padStart(4)} listeners`,
  );
}

// One word per round: opening, meaning shown, Enter adds, done line, Escape.
async function card(browser) {
  const shell = await browser.open("popup", {
    answers: { lookup: { ok: CARD }, add_word: { ok: null }, hide_popup: { ok: null } },
  });
  const { page } = shell;
  const measure = await probe(page);
  line("card", 0, await measure());
  for (let round = 1; round <= rounds; round += 1) {
    const word = `word${round}`;
    const capture = {
      text: word,
      context: `It was pure ${word} that we met.`,
      app: "Firefox",
      permission: "not_needed",
      via: "accessibility",
    };
    await shell.set("state", { ok: snapshot({ capture }) });
    await shell.emit("popup:open");
    await page.locator(".meanings").waitFor();
    await page.keyboard.press("Enter");
    await page.locator(".done").waitFor();
    await page.keyboard.press("Escape");
    if (round % step === 0) line("card", round, await measure());
  }
  await shell.close();
}

// The recent list redrawn on every change, ten words long, each round new words.
async function panel(browser) {
  const shell = await browser.open("panel", { answers: { state: { ok: snapshot() } } });
  const { page } = shell;
  const measure = await probe(page);
  line("panel", 0, await measure());
  for (let round = 1; round <= rounds; round += 1) {
    const recent = Array.from({ length: 10 }, (_, index) =>
      recentWord(`word${round}-${index}`, ENGLISH.id, index * 60_000, `id-${round}-${index}`),
    );
    await shell.set("recent", { ok: recent });
    await shell.emit("recent:changed");
    await page.getByText(`word${round}-0`, { exact: true }).waitFor();
    if (round % step === 0) line("panel", round, await measure());
  }
  await shell.close();
}

const browser = await startBrowser();
try {
  console.log(`rounds ${rounds}, figures every ${step}, after a full collection`);
  await card(browser);
  await panel(browser);
} finally {
  await browser.stop();
}
