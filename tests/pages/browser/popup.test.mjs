import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { startBrowser } from "../support/browser.mjs";
import { CARD, ENGLISH, GERMAN, RUSSIAN, snapshot } from "../support/fixtures.mjs";

let browser;
before(async () => {
  browser = await startBrowser();
});
after(() => browser?.stop());

async function openCard(options) {
  const card = await browser.open("popup", options);
  await card.emit("popup:open");
  return card;
}

const text = (page, selector) => page.locator(selector).innerText();

describe("card views", () => {
  test("nothing is called before the first opening", async () => {
    const card = await browser.open("popup", { answers: { state: { ok: snapshot() } } });
    await card.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50))));
    assert.deepEqual(await card.allCalls(), []);
    await card.close();
  });

  test("a failed state read leaves the frame and its note", async () => {
    const card = await openCard({ answers: { state: { reject: "lock" } } });
    const { page } = card;
    await page.getByText("Tobrin could not start the card. Try again in a moment.").waitFor();
    assert.equal(await text(page, ".title"), "Tobrin");
    assert.equal(await page.locator(".actions button").count(), 0);
    await card.close();
  });

  test("not connected: the connect view, waiting, then a timeout", async () => {
    const card = await openCard({
      answers: { state: { ok: snapshot({ connected: false }) }, connect: { hold: true } },
    });
    const { page } = card;
    await page.getByText(
      "Connect this app to your Tobrin account to add words. You allow it in your browser; the app never sees your password.",
    ).waitFor();
    assert.equal(await text(page, ".title"), "Connect Tobrin");
    const connect = page.getByRole("button", { name: "Connect to Tobrin" });
    await page.keyboard.press("Enter");
    await page.getByRole("button", { name: "Waiting for the browser…" }).waitFor();
    assert.ok(await page.getByRole("button", { name: "Waiting for the browser…" }).isDisabled());
    await page.getByText("Allow Tobrin in the browser tab that just opened.").waitFor();
    await page.getByRole("button", { name: "Cancel" }).click();
    assert.equal((await card.calls("cancel_connect")).length, 1);
    await card.settle("connect", "reject", "timeout");
    await page.getByText("The browser did not answer in time. Try again.").waitFor();
    assert.ok(await connect.isEnabled());
    assert.equal(await page.getByRole("button", { name: "Cancel" }).count(), 0);
    assert.equal(await page.locator(".note.bad").count(), 1);
    await card.close();
  });

  test("Enter during the wait starts no second connect; after a failure it starts one", async () => {
    const card = await openCard({
      answers: { state: { ok: snapshot({ connected: false }) }, connect: [{ hold: true }, { hold: true }] },
    });
    const { page } = card;
    const connect = page.getByRole("button", { name: "Connect to Tobrin" });
    await connect.waitFor();
    await page.keyboard.press("Enter");
    await page.getByRole("button", { name: "Waiting for the browser…" }).waitFor();
    await page.keyboard.press("Enter");
    assert.equal((await card.calls("connect")).length, 1);
    await card.settle("connect", "reject", "offline");
    await page.getByText("You seem to be offline. Try again in a moment.").waitFor();
    await page.keyboard.press("Enter");
    await page.getByRole("button", { name: "Waiting for the browser…" }).waitFor();
    assert.equal((await card.calls("connect")).length, 2);
    await card.close();
  });

  test("connecting re-opens the card with the new state", async () => {
    const card = await openCard({
      answers: {
        state: [{ ok: snapshot({ connected: false }) }, { ok: snapshot({ capture: null }) }],
        connect: { ok: null },
      },
    });
    await card.page.getByRole("button", { name: "Connect to Tobrin" }).click();
    await card.page.getByRole("textbox", { name: "Word to add" }).waitFor();
    assert.equal((await card.calls("state")).length, 2);
    await card.close();
  });

  test("a word: looked up in the chosen notebook with its sentence as hint, then drawn", async () => {
    const card = await openCard({ answers: { state: { ok: snapshot() }, lookup: { ok: CARD } } });
    const { page } = card;
    await page.getByText("the fact of finding valuable things by chance").waitFor();
    assert.deepEqual(await card.calls("lookup"), [
      {
        notebookId: ENGLISH.id,
        headword: "serendipity",
        hint: "Seen in: “It was pure serendipity that we met.”",
      },
    ]);
    assert.equal(await text(page, ".title"), "serendipity");
    assert.equal(await text(page, ".subtitle"), "noun · C2 · /ˌser.ənˈdɪp.ə.ti/");
    assert.equal(await page.locator("#root").getAttribute("aria-label"), "Add serendipity to Tobrin");
    assert.equal(await text(page, ".seen figcaption"), "Seen in Firefox");
    assert.equal(await text(page, ".seen .sentence"), "It was pure serendipity that we met.");
    assert.equal(await page.locator(".meaning").count(), 3, "at most three meanings");
    assert.equal(await text(page, ".meaning .example >> nth=0"), "“It was pure serendipity.”");
    assert.equal(await page.getByRole("combobox", { name: "Notebook" }).inputValue(), ENGLISH.id);
    await card.close();
  });

  test("a typed word: refused, then accepted and looked up without a hint", async () => {
    const card = await openCard({
      answers: { state: { ok: snapshot({ capture: null, permission: "missing" }) }, lookup: { hold: true } },
    });
    const { page } = card;
    const input = page.getByRole("textbox", { name: "Word to add" });
    await input.waitFor();
    assert.equal(await text(page, ".title"), "Add a word");
    assert.equal(await text(page, ".subtitle"), "Type it, then press Enter");
    assert.ok(await input.evaluate((node) => node === document.activeElement), "input focused");
    await page.getByRole("button", { name: "Open System Settings" }).click();
    assert.equal((await card.calls("open_accessibility_settings")).length, 1);
    await input.focus();
    await page.keyboard.type("one two three four five");
    await page.keyboard.press("Enter");
    await page.getByText("Type a word or a phrase of up to four words.").waitFor();
    await page.keyboard.press("Home");
    await page.keyboard.type("ש");
    assert.equal(await input.getAttribute("dir"), "rtl");
    assert.equal(await page.locator(".note:not(:empty)").count(), 0, "input clears the note");
    await input.fill("  give up ");
    await page.keyboard.press("Enter");
    await page.getByText("Looking up the meaning…").waitFor();
    assert.deepEqual(await card.calls("lookup"), [
      { notebookId: ENGLISH.id, headword: "give up", hint: null },
    ]);
    assert.equal(await page.locator(".seen").count(), 0);
    await card.close();
  });

  test("a longer text: the picker's range rule, then the fifth word looked up", async () => {
    const capture = { text: "Cats sleep almost everywhere quietly today", context: null, app: "Notes" };
    const card = await openCard({ answers: { state: { ok: snapshot({ capture }) }, lookup: { hold: true } } });
    const { page } = card;
    await page.getByText("That is more than a word. Choose up to four in a row.").waitFor();
    const look = page.getByRole("button", { name: "Look it up" });
    assert.ok(await look.isDisabled());
    const pressed = () =>
      page.locator(".token[aria-pressed=true]").evaluateAll((nodes) => nodes.map((node) => node.textContent));
    await page.getByRole("button", { name: "Cats" }).click();
    await page.getByRole("button", { name: "quietly" }).click();
    assert.deepEqual(await pressed(), ["quietly"], "first then fifth: the fifth alone");
    await page.getByRole("button", { name: "sleep" }).click();
    assert.deepEqual(await pressed(), ["sleep", "almost", "everywhere", "quietly"]);
    await page.getByRole("button", { name: "today" }).click();
    assert.deepEqual(await pressed(), ["today"], "five in a row start again");
    await page.getByRole("button", { name: "almost" }).click();
    await page.getByRole("button", { name: "everywhere" }).click();
    assert.deepEqual(await pressed(), ["almost", "everywhere"]);
    await page.getByRole("button", { name: "almost" }).click();
    assert.deepEqual(await pressed(), ["almost"], "a click on the start shortens to it");
    await page.getByRole("button", { name: "quietly" }).click();
    await look.click();
    await page.getByText("Looking up the meaning…").waitFor();
    assert.equal(await text(page, ".title"), "almost everywhere quietly");
    assert.equal(await text(page, ".seen figcaption"), "Seen in Notes");
    assert.equal(await text(page, ".seen .sentence"), capture.text, "the sentence comes from the picked text");
    await card.close();
  });

  test("the picker's Type instead leads to the typing view", async () => {
    const capture = { text: "a b c d e f", context: null, app: null };
    const card = await openCard({ answers: { state: { ok: snapshot({ capture }) } } });
    await card.page.getByRole("button", { name: "Type instead" }).click();
    await card.page.getByRole("textbox", { name: "Word to add" }).waitFor();
    await card.close();
  });
});

describe("card answers and keys", () => {
  test("a lookup answer after Escape and a new opening is dropped", async () => {
    const card = await openCard({ answers: { state: { ok: snapshot() }, lookup: { hold: true } } });
    const { page } = card;
    await page.getByText("Looking up the meaning…").waitFor();
    await page.keyboard.press("Escape");
    assert.equal((await card.calls("hide_popup")).length, 1);
    const capture = { text: "ephemeral", context: null, app: null };
    await card.set("state", { ok: snapshot({ capture }) });
    await card.emit("popup:open");
    await page.locator(".title", { hasText: "ephemeral" }).waitFor();
    await card.settle("lookup", "resolve", CARD);
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));
    assert.equal(await text(page, ".title"), "ephemeral");
    assert.equal(await text(page, ".subtitle"), "Looking up the meaning…");
    assert.equal(await page.locator(".meaning").count(), 0);
    assert.equal(await page.locator(".bar").count(), 3);
    await card.settle("lookup", "resolve", { meanings: [] });
    await page.getByText("No meaning came back, but the word can still be added.").waitFor();
    await card.close();
  });

  // Each case: an answer for the old view, given before or after the new
  // opening's own snapshot. The new card must stay as it is drawn.
  const lateAnswers = [
    {
      name: "an add answering during the next opening sets no close timer",
      held: "add_word",
      start: async (page) => {
        await page.getByText("the fact of finding valuable things by chance").waitFor();
        await page.getByRole("button", { name: "Add to Tobrin" }).click();
        await page.getByRole("button", { name: "Adding…" }).waitFor();
      },
      lateFirst: true,
      late: (card) => card.settle("add_word", "resolve", "01HWORD0000000000000000000"),
    },
    {
      name: "a snapshot of an earlier opening answering last is dropped",
      held: "state",
      start: async () => {},
      lateFirst: false,
      late: (card) => card.settle("state", "resolve", snapshot()),
    },
  ];
  for (const c of lateAnswers) {
    test(c.name, async () => {
      const answers = { state: { ok: snapshot() }, lookup: { ok: CARD }, add_word: { ok: null } };
      answers[c.held] = { hold: true };
      const card = await openCard({ clock: true, answers });
      const { page } = card;
      await c.start(page);
      await card.set("state", { hold: true });
      await card.emit("popup:open");
      const newState = async () => {
        // The new opening's snapshot is the state call held last.
        await page.evaluate((capture) => {
          const held = window.__fake.held;
          const index = held.findLastIndex((h) => h.cmd === "state");
          const [entry] = held.splice(index, 1);
          entry.resolve(capture);
        }, snapshot({ capture: { text: "ephemeral", context: null, app: null } }));
        await page.locator(".title", { hasText: "ephemeral" }).waitFor();
      };
      if (c.lateFirst) {
        await c.late(card);
        await newState();
      } else {
        await newState();
        await c.late(card);
      }
      await page.clock.runFor(3000);
      assert.equal((await card.calls("hide_popup")).length, 0, "the new card was closed");
      assert.equal(await text(page, ".title"), "ephemeral");
      assert.equal(await page.getByText("Added to your notebook").count(), 0);
      assert.deepEqual((await card.calls("lookup")).map((l) => l.headword).slice(-1), ["ephemeral"]);
      await card.close();
    });
  }

  test("Enter on the notebook select changes nothing; Enter elsewhere adds", async () => {
    const card = await openCard({ answers: { state: { ok: snapshot() }, lookup: { ok: CARD }, add_word: { hold: true } } });
    const { page } = card;
    const select = page.getByRole("combobox", { name: "Notebook" });
    await page.getByText("the fact of finding valuable things by chance").waitFor();
    await select.focus();
    await page.keyboard.press("Enter");
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));
    assert.equal((await card.calls("add_word")).length, 0);
    assert.ok(await page.getByRole("button", { name: "Add to Tobrin" }).isEnabled());
    await card.emit("popup:open");
    await page.getByText("the fact of finding valuable things by chance").waitFor();
    await page.getByRole("combobox", { name: "Notebook" }).selectOption(GERMAN.id);
    assert.deepEqual(await card.calls("set_notebook"), [{ notebookId: GERMAN.id }]);
    await page.locator(".content").click({ position: { x: 5, y: 5 } });
    await page.keyboard.press("Enter");
    await page.keyboard.press("Enter");
    const adds = await card.calls("add_word");
    assert.equal(adds.length, 1, "a second Enter while adding does nothing");
    assert.equal(adds[0].notebookId, GERMAN.id);
    assert.ok(await page.getByRole("button", { name: "Adding…" }).isDisabled());
    await card.close();
  });

  test("a moved word: lookup and add go to the notebook of its script, closed after 2400 ms", async () => {
    const capture = { text: "кошка", context: "Это моя кошка. Она спит.", app: "Text\u200dEdit" };
    const card = await openCard({
      clock: true,
      answers: { state: { ok: snapshot({ capture }) }, lookup: { hold: true }, add_word: { ok: "01HWORD0000000000000000000" } },
    });
    const { page } = card;
    await page.getByText("Looking up the meaning…").waitFor();
    assert.equal((await card.calls("lookup"))[0].notebookId, RUSSIAN.id);
    await page.keyboard.press("Enter");
    await page.getByText("Added to Russian").waitFor();
    const [add] = await card.calls("add_word");
    assert.equal(add.notebookId, RUSSIAN.id);
    assert.deepEqual(add.word, {
      headword: "кошка",
      category: "general",
      source: "manual",
      meanings: [{ meaning: "—", examples: [{ sentence: "Это моя кошка." }] }],
      memo: "Seen in TextEdit",
    });
    assert.equal(await page.getByRole("button", { name: "Add to Tobrin" }).count(), 0);
    assert.equal(await page.getByRole("combobox").count(), 0, "the picker goes");
    await page.clock.runFor(2399);
    assert.equal((await card.calls("hide_popup")).length, 0);
    await page.clock.runFor(1);
    assert.equal((await card.calls("hide_popup")).length, 1);
    await card.close();
  });

  test("an added word in the chosen notebook: closed after 1600 ms", async () => {
    const card = await openCard({
      clock: true,
      answers: { state: { ok: snapshot() }, lookup: { ok: CARD }, add_word: { ok: "01HWORD0000000000000000000" } },
    });
    const { page } = card;
    await page.getByText("the fact of finding valuable things by chance").waitFor();
    await page.getByRole("button", { name: "Add to Tobrin" }).click();
    await page.getByText("Added to your notebook").waitFor();
    const [add] = await card.calls("add_word");
    assert.equal(add.word.source, "ai");
    assert.equal(add.word.meanings[0].examples[0].sentence, "It was pure serendipity that we met.");
    await page.clock.runFor(1599);
    assert.equal((await card.calls("hide_popup")).length, 0);
    await page.clock.runFor(1);
    assert.equal((await card.calls("hide_popup")).length, 1);
    await card.close();
  });

  test("a word no notebook can take: the language dead end", async () => {
    const capture = { text: "кошка", context: null, app: null };
    const card = await openCard({
      answers: { state: { ok: snapshot({ capture, notebooks: [ENGLISH, GERMAN] }) } },
    });
    const { page } = card;
    await page.getByText("You have no notebook for this language. Make one in Tobrin and try again.").waitFor();
    assert.equal(await text(page, ".subtitle"), "");
    assert.deepEqual(
      await page.locator(".actions button").evaluateAll((nodes) => nodes.map((node) => node.textContent)),
      ["Close"],
    );
    assert.equal((await card.calls("lookup")).length, 0);
    await page.keyboard.press("Enter");
    assert.equal((await card.calls("add_word")).length, 0);
    await page.locator(".actions button").click();
    assert.equal((await card.calls("hide_popup")).length, 1);
    await card.close();
  });

  test("a duplicate: Already added, and the failed lookup's note", async () => {
    const card = await openCard({
      answers: {
        state: { ok: snapshot() },
        lookup: { reject: "ai_unavailable" },
        add_word: { reject: "duplicate" },
      },
    });
    const { page } = card;
    await page.getByText("The meaning is not available right now. Add the word and fill it in later in Tobrin.").waitFor();
    await page.keyboard.press("Enter");
    await page.getByText("This word is already in your notebook.").waitFor();
    const added = page.getByRole("button", { name: "Already added" });
    assert.ok(await added.isDisabled());
    await page.keyboard.press("Enter");
    assert.equal((await card.calls("add_word")).length, 1);
    await card.close();
  });

  test("other add failures name their cause and keep the button", async () => {
    const card = await openCard({
      answers: {
        state: { ok: snapshot() },
        lookup: { reject: "offline" },
        add_word: [{ reject: "offline" }, { reject: "lock" }, { reject: "signed_out" }],
      },
    });
    const { page } = card;
    await page.getByText("You seem to be offline. The word can still be added and filled in later.").waitFor();
    const add = page.getByRole("button", { name: "Add to Tobrin" });
    await add.click();
    await page.getByText("You seem to be offline. Try again in a moment.").waitFor();
    await add.click();
    await page.getByText("Could not add the word. Try again.").waitFor();
    await add.click();
    await page.getByRole("button", { name: "Connect to Tobrin" }).waitFor();
    await card.close();
  });

  test("no notebooks at all: the lookup says so and adding leads to the dead end", async () => {
    const card = await openCard({ answers: { state: { ok: snapshot({ notebooks: [], notebookId: null }) } } });
    const { page } = card;
    await page.getByText("Create a notebook in Tobrin first.").waitFor();
    assert.equal(await page.getByRole("combobox").count(), 0);
    await page.getByRole("button", { name: "Add to Tobrin" }).click();
    await page.getByText("You have no notebook for this language. Make one in Tobrin and try again.").waitFor();
    await card.close();
  });

  test("the close button and Cancel close the card", async () => {
    const card = await openCard({ answers: { state: { ok: snapshot() }, lookup: { hold: true } } });
    const { page } = card;
    await page.getByRole("button", { name: "Close" }).click();
    await card.emit("popup:open");
    await page.getByRole("button", { name: "Cancel" }).click();
    assert.equal((await card.calls("hide_popup")).length, 2);
    await card.close();
  });

  test("a long application name shows whole; the memo keeps its cleaned 80; a correction leads the subtitle", async () => {
    const app = `Very${"\u200d"}Long ${"N".repeat(115)}`;
    const capture = { text: "recieve", context: "Did you recieve it?", app };
    const card = await openCard({
      answers: {
        state: { ok: snapshot({ capture }) },
        lookup: { ok: { correction: "receive", pos: "verb", meanings: [{ meaning: "to get" }] } },
        add_word: { hold: true },
      },
    });
    const { page } = card;
    await page.getByText("to get").waitFor();
    assert.equal(await text(page, ".subtitle"), "receive · verb");
    assert.equal(await page.locator(".seen figcaption").textContent(), `Seen in ${app}`);
    await page.keyboard.press("Enter");
    const [add] = await card.calls("add_word");
    assert.equal(add.word.memo, `Seen in ${`VeryLong ${"N".repeat(115)}`.slice(0, 80)}`);
    assert.equal(add.word.headword, "recieve");
    assert.deepEqual(add.word.meanings, [{ meaning: "to get", examples: [{ sentence: "Did you recieve it?" }] }]);
    await card.close();
  });

  test("session:changed opens the card again; motion follows the system setting", async () => {
    const card = await openCard({
      motion: "no-preference",
      answers: { state: [{ ok: snapshot() }, { ok: snapshot({ connected: false }) }], lookup: { hold: true } },
    });
    const { page } = card;
    await page.getByText("Looking up the meaning…").waitFor();
    assert.equal(await page.locator("#root").evaluate((node) => getComputedStyle(node).animationName), "card-in");
    await card.emit("session:changed");
    await page.getByRole("button", { name: "Connect to Tobrin" }).waitFor();
    await card.close();

    const still = await openCard({ answers: { state: { ok: snapshot() }, lookup: { hold: true } } });
    await still.page.getByText("Looking up the meaning…").waitFor();
    assert.equal(await still.page.locator("#root").evaluate((node) => getComputedStyle(node).animationName), "none");
    await still.close();
  });

  test("the window follows the page height", async () => {
    const card = await openCard({ answers: { state: { ok: snapshot() }, lookup: { hold: true } } });
    const { page } = card;
    await page.getByText("Looking up the meaning…").waitFor();
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 30))));
    const fits = await card.calls("fit_popup");
    const height = await page.locator("#root").evaluate((node) => Math.ceil(node.getBoundingClientRect().height));
    assert.deepEqual(fits.at(-1), { height });
    const heights = fits.map((fit) => fit.height);
    assert.equal(new Set(heights).size, heights.length, "an unchanged height is not sent again");
    await card.close();
  });
});
