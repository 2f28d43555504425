// The card: opened by the shortcut, it looks the captured word up and adds it
// to a notebook on Enter. Every view is rebuilt from a fresh state snapshot.
import {
  backend,
  errorKind,
  followDirection,
  onNativeEvent,
  reportHeight,
  setDirectedText,
} from "./bridge.js";
import { connectFlow } from "./connect.js";
import { button, el, icon, setNote } from "./dom.js";
import {
  buildWordRecord,
  classify,
  cleanWord,
  hint,
  pickHeadword,
  routeNotebook,
  sentenceAround,
  tokens,
} from "./text-rules.js";

const MEANINGS_SHOWN = 3;
const CLOSE_DELAY_MS = 1600;
const CLOSE_DELAY_MOVED_MS = 2400;

const root = document.getElementById("root");
if (!root) throw new Error("popup.html has no #root");

let snapshot = null;
let enterAction = null;
let closeTimer = null;
// Increased by every new frame and every close: an answer that arrives for
// an older view is dropped.
let generation = 0;

const ignore = () => {};

function notebooks() {
  return Array.isArray(snapshot?.notebooks) ? snapshot.notebooks : [];
}

function chosenNotebook() {
  const list = notebooks();
  return list.find((notebook) => notebook?.id === snapshot?.notebookId) ?? list[0] ?? null;
}

function cancelCloseTimer() {
  if (closeTimer !== null) {
    clearTimeout(closeTimer);
    closeTimer = null;
  }
}

function close() {
  cancelCloseTimer();
  generation += 1;
  enterAction = null;
  backend.hide().catch(ignore);
}

// The frame every view shares: header (drag handle), scrolling content and
// the button row at the bottom.
function frame(title, subtitle) {
  generation += 1;
  enterAction = null;
  root.replaceChildren();
  root.removeAttribute("aria-label");

  const titleEl = setDirectedText(el("h1", { class: "title" }), title);
  const subtitleEl = el("p", { class: "subtitle", text: subtitle });
  const header = el("header", { class: "top", "data-drag-region": true }, [
    el("span", { class: "mark" }, icon("mark", "icon mark-icon")),
    el("div", { class: "heading" }, [titleEl, subtitleEl]),
    button("×", {
      class: "close",
      "aria-label": "Close",
      title: "Close",
      onclick: close,
    }),
  ]);
  const content = el("div", { class: "content" });
  const actions = el("div", { class: "actions" });
  root.append(header, content, actions);
  return { titleEl, subtitleEl, content, actions };
}

function errorNote(text) {
  return el("p", { class: "note bad", text });
}

// Replays the card's entrance each time the window is presented.
function appear(node) {
  node.classList.remove("appear");
  void node.offsetWidth;
  node.classList.add("appear");
}

async function open() {
  cancelCloseTimer();
  // An add answering while this opening waits for the snapshot belongs to
  // the old view: it must not set the close timer of the new one.
  generation += 1;
  const gen = generation;
  enterAction = null;
  appear(root);
  let state;
  try {
    state = await backend.state();
  } catch {
    if (gen !== generation) return;
    const { content } = frame("Tobrin", "");
    content.append(errorNote("Tobrin could not start the card. Try again in a moment."));
    return;
  }
  if (gen !== generation) return;
  snapshot = state;
  if (!state?.connected) {
    connectView();
    return;
  }
  const found = classify(state.capture);
  const app = state.capture?.app ?? null;
  if (found.kind === "word") wordCard(found.headword, { sentence: found.sentence, app });
  else if (found.kind === "sentence") pickerView(found.text, app);
  else typingView();
}

function connectView() {
  const { content, actions } = frame("Connect Tobrin", "");
  const note = el("p", { class: "note" });
  content.append(
    el("p", {
      class: "lead",
      text: "Connect this app to your Tobrin account to add words. You allow it in your browser; the app never sees your password.",
    }),
    note,
  );
  const connectButton = button("Connect to Tobrin", { class: "btn primary" });
  actions.append(connectButton);
  const flow = connectFlow({ onConnected: () => open() });
  flow.attach({ connectButton, note, cancelIn: actions });
  enterAction = () => {
    if (!flow.waiting) flow.start();
  };
}

function typingView() {
  const { content } = frame("Add a word", "Type it, then press Enter");
  const input = el("input", {
    type: "text",
    class: "field",
    placeholder: "A word or a short phrase",
    "aria-label": "Word to add",
    autocomplete: "off",
    autocapitalize: "off",
    spellcheck: false,
  });
  const note = el("p", { class: "note" });
  input.addEventListener("input", () => {
    followDirection(input);
    setNote(note, "");
  });
  content.append(input, note);
  if (snapshot?.permission === "missing") {
    content.append(
      el("div", { class: "permission" }, [
        el("p", {
          text: "To add the word you select in any app, allow Tobrin under Privacy & Security, Accessibility. Tobrin reads only the selected text, and only when you press the shortcut.",
        }),
        button("Open System Settings", {
          onclick: () => backend.openAccessibilitySettings().catch(ignore),
        }),
      ]),
    );
  }
  enterAction = () => {
    const headword = cleanWord(input.value);
    if (headword === null) setNote(note, "Type a word or a phrase of up to four words.", true);
    else wordCard(headword, { sentence: "", app: null });
  };
  input.focus();
}

function pickerView(text, app) {
  const { content, actions } = frame(
    "Pick the word",
    "That is more than a word. Choose up to four in a row.",
  );
  const list = tokens(text);
  let range = null;
  const note = el("p", { class: "note" });
  const lookButton = button("Look it up", { class: "btn primary", disabled: true });
  const tokenButtons = list.map((token, position) =>
    setDirectedText(
      button("", {
        class: "token",
        "aria-pressed": "false",
        onclick: () => choose(position),
      }),
      token,
    ),
  );

  const show = () => {
    tokenButtons.forEach((tokenButton, position) => {
      const on = range !== null && position >= range.start && position <= range.end;
      tokenButton.setAttribute("aria-pressed", on ? "true" : "false");
    });
    lookButton.disabled = range === null;
  };

  const choose = (t) => {
    if (
      range === null ||
      t < range.start - 3 ||
      t > range.end + 3 ||
      (range.start === t && range.end === t)
    ) {
      range = { start: t, end: t };
    } else if (t < range.start) {
      range.start = t;
    } else {
      range.end = t;
    }
    if (range.end - range.start + 1 >= 5) range = { start: t, end: t };
    setNote(note, "");
    show();
  };

  const lookUp = () => {
    const headword = range === null ? null : pickHeadword(list, range.start, range.end);
    if (headword === null) {
      setNote(note, "Choose a word, or up to four in a row.", true);
      return;
    }
    wordCard(headword, { sentence: sentenceAround(text, headword), app });
  };

  lookButton.addEventListener("click", lookUp);
  content.append(el("div", { class: "tokens", role: "group" }, tokenButtons), note);
  actions.append(lookButton, button("Type instead", { onclick: typingView }));
  enterAction = lookUp;
}

function loadingBars() {
  return el("div", { class: "loading", "aria-hidden": "true" }, [
    el("span", { class: "bar bar-60" }),
    el("span", { class: "bar bar-90" }),
    el("span", { class: "bar bar-40" }),
  ]);
}

function renderMeanings(body, card) {
  const meanings = Array.isArray(card?.meanings) ? card.meanings.slice(0, MEANINGS_SHOWN) : [];
  if (meanings.length === 0) {
    body.replaceChildren(el("p", { class: "note", text: "No meaning came back, but the word can still be added." }));
    return;
  }
  body.replaceChildren(
    el(
      "ol",
      { class: "meanings" },
      meanings.map((meaning) => {
        const item = el("li", { class: "meaning" });
        if (typeof meaning?.meaning === "string") {
          item.append(setDirectedText(el("p", { class: "meaning-text" }), meaning.meaning));
        }
        if (typeof meaning?.gloss === "string" && meaning.gloss !== "") {
          item.append(setDirectedText(el("p", { class: "gloss" }), meaning.gloss));
        }
        const example = Array.isArray(meaning?.examples) ? meaning.examples[0] : null;
        if (typeof example?.sentence === "string" && example.sentence !== "") {
          item.append(setDirectedText(el("p", { class: "example" }), `“${example.sentence}”`));
          if (typeof example.translation === "string" && example.translation !== "") {
            item.append(setDirectedText(el("p", { class: "translation" }), example.translation));
          }
        }
        return item;
      }),
    ),
  );
}

function cardSubtitle(card, headword) {
  const parts = [card?.pos, card?.level, card?.pronunciation].filter(
    (part) => typeof part === "string" && part !== "",
  );
  const correction = card?.correction;
  if (typeof correction === "string" && correction !== "" && correction !== headword) {
    return parts.length > 0 ? `${correction} · ${parts.join(" · ")}` : correction;
  }
  return parts.join(" · ");
}

// The word card in three parts: what it holds (wordCardState), how it is
// drawn (drawWordCard and the show* functions) and what it does (lookUp,
// addWord); wordCard ties them together.
function wordCard(headword, context) {
  const view = drawWordCard(headword, context);
  const card = wordCardState(headword, context);
  view.addButton.addEventListener("click", () => addWord(card, view));
  enterAction = () => {
    if (!view.addButton.disabled) addWord(card, view);
  };
  const list = notebooks();
  const { notebook } = routeNotebook(headword, chosenNotebook(), list);
  if (!notebook) {
    if (list.length === 0) showNoNotebook(view);
    else showDeadEnd(view);
    return;
  }
  lookUp(card, view, notebook);
}

// The card's own state; `gen` is the frame it was drawn in, so it is taken
// after drawWordCard's frame.
function wordCardState(headword, context) {
  return { headword, context, gen: generation, answer: null, adding: false };
}

function drawWordCard(headword, context) {
  const { subtitleEl, content, actions } = frame(headword, "Looking up the meaning…");
  root.setAttribute("aria-label", `Add ${headword} to Tobrin`);

  const body = el("div", { class: "body" }, loadingBars());
  content.append(body);
  if (context.sentence !== "") {
    content.append(
      el("figure", { class: "seen" }, [
        el("figcaption", { text: context.app ? `Seen in ${context.app}` : "Seen in" }),
        setDirectedText(el("p", { class: "sentence" }), context.sentence),
      ]),
    );
  }
  const picker = notebookPicker();
  if (picker) content.append(picker);
  const note = el("p", { class: "note" });
  content.append(note);

  const addButton = button("Add to Tobrin", { class: "btn primary" });
  actions.append(addButton, button("Cancel", { onclick: close }));
  return { subtitleEl, body, picker, note, addButton, actions };
}

// The notebook choice, shown from two notebooks on.
function notebookPicker() {
  const list = notebooks();
  if (list.length < 2) return null;
  const select = el(
    "select",
    { "aria-label": "Notebook" },
    list.map((notebook) => el("option", { value: notebook.id, text: notebook.title })),
  );
  select.value = chosenNotebook()?.id ?? "";
  select.addEventListener("change", () => {
    snapshot.notebookId = select.value;
    backend.setNotebook(select.value).catch(ignore);
  });
  return el("label", { class: "picker" }, [el("span", { text: "Notebook" }), select]);
}

function showNoNotebook({ subtitleEl, body }) {
  subtitleEl.textContent = "";
  body.replaceChildren(el("p", { class: "note", text: "Create a notebook in Tobrin first." }));
}

function showDeadEnd({ subtitleEl, body, actions }) {
  subtitleEl.textContent = "";
  body.replaceChildren(
    el("p", {
      class: "note bad",
      text: "You have no notebook for this language. Make one in Tobrin and try again.",
    }),
  );
  actions.replaceChildren(button("Close", { onclick: close }));
  enterAction = null;
}

function showMeaning({ subtitleEl, body }, answer, headword) {
  subtitleEl.textContent = cardSubtitle(answer, headword);
  renderMeanings(body, answer);
}

function showLookupFailure({ subtitleEl, body }, kind) {
  subtitleEl.textContent = "";
  body.replaceChildren(
    el("p", {
      class: "note",
      text:
        kind === "offline"
          ? "You seem to be offline. The word can still be added and filled in later."
          : "The meaning is not available right now. Add the word and fill it in later in Tobrin.",
    }),
  );
}

function showAdding({ addButton, note }) {
  addButton.disabled = true;
  addButton.textContent = "Adding…";
  setNote(note, "");
}

function showAddFailure({ addButton, note }, kind) {
  addButton.disabled = false;
  addButton.textContent = "Add to Tobrin";
  if (kind === "duplicate") {
    setNote(note, "This word is already in your notebook.", true);
    addButton.textContent = "Already added";
    addButton.disabled = true;
  } else if (kind === "no_notebook") {
    setNote(note, "Create a notebook in Tobrin first.", true);
  } else if (kind === "offline") {
    setNote(note, "You seem to be offline. Try again in a moment.", true);
  } else {
    setNote(note, "Could not add the word. Try again.", true);
  }
}

function showAdded({ picker, actions }, notebook, moved) {
  picker?.remove();
  actions.replaceChildren(
    el("p", { class: "done", role: "status" }, [
      icon("check", "icon check"),
      el("span", { text: moved ? `Added to ${notebook.title}` : "Added to your notebook" }),
    ]),
  );
}

function lookUp(card, view, notebook) {
  const { headword, context, gen } = card;
  backend.lookup(notebook.id, headword, hint(context.sentence)).then(
    (answer) => {
      if (gen !== generation) return;
      card.answer = answer;
      showMeaning(view, answer, headword);
    },
    (failure) => {
      if (gen !== generation) return;
      const kind = errorKind(failure);
      if (kind === "signed_out") connectView();
      else showLookupFailure(view, kind);
    },
  );
}

async function addWord(card, view) {
  if (card.adding) return;
  const { headword, context, gen } = card;
  const { notebook, moved } = routeNotebook(headword, chosenNotebook(), notebooks());
  if (!notebook) {
    showDeadEnd(view);
    return;
  }
  card.adding = true;
  showAdding(view);
  try {
    await backend.addWord(notebook.id, buildWordRecord(headword, context, card.answer));
  } catch (failure) {
    if (gen !== generation) return;
    card.adding = false;
    const kind = errorKind(failure);
    if (kind === "signed_out") {
      connectView();
      return;
    }
    showAddFailure(view, kind);
    return;
  }
  if (gen !== generation) return;
  showAdded(view, notebook, moved);
  enterAction = null;
  closeTimer = setTimeout(close, moved ? CLOSE_DELAY_MOVED_MS : CLOSE_DELAY_MS);
}

document.addEventListener("keydown", (event) => {
  if (event.key === "Escape") {
    event.preventDefault();
    close();
    return;
  }
  if (event.key !== "Enter" || event.isComposing || event.keyCode === 229) return;
  if (enterAction === null) return;
  const focused = document.activeElement;
  if (focused instanceof HTMLSelectElement || focused instanceof HTMLButtonElement) return;
  event.preventDefault();
  enterAction();
});

onNativeEvent("popup:open", open);
onNativeEvent("session:changed", open);
reportHeight(root, (height) => backend.fit(height).catch(ignore));
