// The panel under the tray icon: the account, a field for typed words, the
// recent words and the notebook choice. Redrawn on every native change
// without losing what the user is typing.
import { relativeAge } from "./age.js";
import {
  backend,
  followDirection,
  onNativeEvent,
  reportHeight,
  setDirectedText,
} from "./bridge.js";
import { connectFlow } from "./connect.js";
import { button, el, icon } from "./dom.js";
import { isMacPlatform, isWindowsPlatform, shortcutLabel } from "./shortcut.js";

const TYPED_LIMIT = 200;

const root = document.getElementById("root");
if (!root) throw new Error("panel.html has no #root");

const mac = isMacPlatform();
document.documentElement.dataset.platform = mac ? "mac" : isWindowsPlatform() ? "windows" : "linux";

let snapshot = null;
// Increased by every opening: only the newest opening may draw.
let generation = 0;

const ignore = () => {};

function notebooks() {
  return Array.isArray(snapshot?.notebooks) ? snapshot.notebooks : [];
}

function header(accountLine) {
  const line = el("p", { class: "account" });
  if (accountLine) {
    line.textContent = accountLine.text;
    if (accountLine.tooltip) line.title = accountLine.tooltip;
  }
  return el("header", { class: "top" }, [
    el("span", { class: "mark" }, icon("mark", "icon mark-icon")),
    el("div", { class: "who" }, [el("p", { class: "name", text: "Tobrin" }), line]),
  ]);
}

function accountLine(state) {
  if (!state.connected) return { text: "Not connected" };
  const user = state.user;
  if (!user) return null;
  return { text: user.email ?? "", tooltip: user.displayName || undefined };
}

function footer() {
  return el("footer", { class: "foot" }, [
    button("Open Tobrin", { class: "link", onclick: () => backend.openWeb(null).catch(ignore) }),
    button("Settings…", { class: "link", onclick: () => backend.openSettings().catch(ignore) }),
    button("Quit", { class: "link", onclick: () => backend.quit().catch(ignore) }),
  ]);
}

function typedForm() {
  const input = el("input", {
    id: "add-word",
    type: "text",
    class: "field",
    placeholder: "Add a word…",
    "aria-label": "Add a word",
    autocomplete: "off",
    autocapitalize: "off",
    spellcheck: false,
    maxLength: TYPED_LIMIT,
  });
  const badge = el("span", { class: "badge", "aria-hidden": "true" }, icon("enter"));
  const form = el("form", { class: "typed", role: "search" }, [input, badge]);
  const update = () => {
    followDirection(input);
    form.classList.toggle("filled", input.value.trim() !== "");
  };
  input.addEventListener("input", update);
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    const text = input.value.trim();
    if (text === "") return;
    input.value = "";
    update();
    backend.addTyped(text).catch(ignore);
  });
  return form;
}

function hintLine(state) {
  return el("p", { class: "hint" }, [
    "Select text anywhere and press ",
    el("kbd", { class: "keys", text: shortcutLabel(state.shortcut, mac) }),
  ]);
}

function permissionWarning() {
  return el("p", { class: "warning" }, [
    "To read what you select, allow Tobrin under Accessibility. ",
    button("Open System Settings", {
      class: "inline-link",
      onclick: () => backend.openAccessibilitySettings().catch(ignore),
    }),
  ]);
}

function recentList(entries) {
  const section = el("section", { class: "recent" }, [
    el("h2", { text: "Added from this computer" }),
  ]);
  if (entries.length === 0) {
    section.append(
      el("p", { class: "empty", text: "Words you add here or with the shortcut show up in this list." }),
    );
    return section;
  }
  const list = notebooks();
  const now = Date.now();
  section.append(
    el(
      "ul",
      {},
      entries.map((entry) => {
        const age = relativeAge(entry.addedAt, now);
        const notebook = list.find((candidate) => candidate?.id === entry.notebookId);
        const label = `${entry.headword}, added ${age}${notebook ? ` to ${notebook.title}` : ""}. Open in Tobrin`;
        const row = button("", {
          class: "row",
          "aria-label": label,
          title: notebook && list.length > 1 ? notebook.title : undefined,
          onclick: () => backend.openWeb(entry.id).catch(ignore),
        });
        row.append(
          setDirectedText(el("span", { class: "headword" }), String(entry.headword ?? "")),
          el("span", { class: "age", text: age }),
        );
        return el("li", {}, row);
      }),
    ),
  );
  return section;
}

function notebookPicker(state) {
  const list = notebooks();
  const select = el(
    "select",
    { id: "notebook", disabled: list.length < 2 },
    list.map((notebook) => el("option", { value: notebook.id, text: notebook.title })),
  );
  const known = list.some((notebook) => notebook?.id === state.notebookId);
  select.value = known ? state.notebookId : list[0].id;
  select.addEventListener("change", () => {
    snapshot.notebookId = select.value;
    backend.setNotebook(select.value).catch(ignore);
  });
  return el("div", { class: "picker" }, [el("label", { for: "notebook", text: "Notebook" }), select]);
}

function connectBlock() {
  const note = el("p", { class: "note" });
  const connectButton = button("Connect to Tobrin", { class: "btn primary" });
  connectFlow({ onConnected: () => open(true) }).attach({ connectButton, note });
  return el("section", { class: "connect" }, [
    el("p", {
      text: "Connect this app to your Tobrin account to add words from any app. You allow it in your browser; the app never sees your password.",
    }),
    connectButton,
    note,
  ]);
}

async function open(focusInput) {
  generation += 1;
  const gen = generation;
  let state;
  let recent = [];
  try {
    state = await backend.state();
    if (state?.connected) {
      try {
        const answer = await backend.recent();
        recent = Array.isArray(answer) ? answer : [];
      } catch {
        recent = [];
      }
    }
  } catch {
    if (gen !== generation) return;
    snapshot = null;
    root.replaceChildren(
      header(null),
      el("p", { class: "note bad", text: "Tobrin could not load your account. Try again in a moment." }),
      footer(),
    );
    return;
  }
  if (gen !== generation) return;
  snapshot = state;

  const oldField = document.getElementById("add-word");
  const keptText = !focusInput && oldField ? oldField.value : "";
  const focused = document.activeElement;
  const focusedId = focused && focused !== root && root.contains(focused) ? focused.id : "";

  const parts = [header(accountLine(state))];
  if (state.connected) {
    parts.push(typedForm(), hintLine(state));
    if (state.permission === "missing") parts.push(permissionWarning());
    parts.push(recentList(recent));
    if (notebooks().length > 0) parts.push(notebookPicker(state));
  } else {
    parts.push(connectBlock());
  }
  parts.push(footer());
  root.replaceChildren(...parts);

  const field = document.getElementById("add-word");
  if (field && keptText !== "") {
    field.value = keptText;
    field.dispatchEvent(new Event("input", { bubbles: true }));
  }
  if (focusInput) field?.focus();
  else if (focusedId) document.getElementById(focusedId)?.focus();
}

document.addEventListener("keydown", (event) => {
  if (event.key === "Escape") {
    event.preventDefault();
    backend.hidePanel().catch(ignore);
  }
});

onNativeEvent("panel:open", () => {
  // Replays the drop-down each time the panel is shown.
  root.classList.remove("appear");
  void root.offsetWidth;
  root.classList.add("appear");
  open(true);
});
for (const name of ["session:changed", "settings:changed", "recent:changed"]) {
  onNativeEvent(name, () => open(false));
}
reportHeight(root, (height) => backend.fitPanel(height).catch(ignore));
