// The pages' one road to the native side: the command table, the reading of
// rejections as error kinds, native events, and two conventions every page
// shares (text direction, reporting the page height to the window).

export const ERROR_KINDS = Object.freeze([
  "signed_out",
  "offline",
  "ai_unavailable",
  "duplicate",
  "no_notebook",
  "no_notebook_for_language",
  "cancelled",
  "timeout",
  "taken",
  "error",
]);

const KNOWN_KINDS = new Set(ERROR_KINDS);

export function errorKind(value) {
  return typeof value === "string" && KNOWN_KINDS.has(value) ? value : "error";
}

// The command table: for each method of `backend`, the native command, the
// windows that may call it and its arguments, in the order the method takes
// them. It must match the native table; tests/pages/unit/contract.test.mjs
// compares the two through tobrin-harness.
const EVERY_WINDOW = ["popup", "panel", "settings"];
const text = (key) => ({ key, type: "string", nullable: false });
const nullableText = (key) => ({ key, type: "string", nullable: true });
const flag = (key) => ({ key, type: "boolean", nullable: false });
const number = (key) => ({ key, type: "number", nullable: false });
const value = (key) => ({ key, type: "any", nullable: false });

export const COMMANDS = deepFreeze([
  { method: "state", name: "state", callers: EVERY_WINDOW, args: [] },
  { method: "lookup", name: "lookup", callers: ["popup"], args: [text("notebookId"), text("headword"), nullableText("hint")] },
  { method: "addWord", name: "add_word", callers: ["popup"], args: [text("notebookId"), value("word")] },
  { method: "recent", name: "recent", callers: ["panel"], args: [] },
  { method: "addTyped", name: "panel_add", callers: ["panel"], args: [text("text")] },
  { method: "setNotebook", name: "set_notebook", callers: EVERY_WINDOW, args: [text("notebookId")] },
  { method: "getSettings", name: "get_settings", callers: ["settings"], args: [] },
  { method: "setShortcut", name: "set_shortcut", callers: ["settings"], args: [text("shortcut")] },
  { method: "answerDesktopShortcut", name: "answer_desktop_shortcut", callers: ["settings"], args: [flag("agreed")] },
  { method: "setStartOnLogin", name: "set_start_on_login", callers: ["settings"], args: [flag("on")] },
  { method: "appInfo", name: "app_info", callers: ["settings"], args: [] },
  { method: "accessibility", name: "accessibility", callers: ["popup", "settings"], args: [flag("request")] },
  { method: "openAccessibilitySettings", name: "open_accessibility_settings", callers: EVERY_WINDOW, args: [] },
  { method: "openSettings", name: "open_settings", callers: ["popup", "panel"], args: [] },
  { method: "openWeb", name: "open_web", callers: ["panel"], args: [nullableText("wordId")] },
  { method: "hide", name: "hide_popup", callers: ["popup"], args: [] },
  { method: "fit", name: "fit_popup", callers: ["popup"], args: [number("height")] },
  { method: "hidePanel", name: "hide_panel", callers: ["panel"], args: [] },
  { method: "fitPanel", name: "fit_panel", callers: ["panel"], args: [number("height")] },
  { method: "quit", name: "quit", callers: ["panel"], args: [] },
  { method: "connect", name: "connect", callers: EVERY_WINDOW, args: [] },
  { method: "cancelConnect", name: "cancel_connect", callers: EVERY_WINDOW, args: [] },
  { method: "disconnect", name: "disconnect", callers: ["settings"], args: [] },
]);

function deepFreeze(rows) {
  for (const row of rows) {
    row.args.forEach(Object.freeze);
    Object.freeze(row.args);
    Object.freeze(row.callers);
    Object.freeze(row);
  }
  return Object.freeze(rows);
}

// The shell's invoke may be missing (page opened outside the app) or throw;
// either way the caller gets a rejected promise, never an exception. The
// call goes as it is: the native side alone grants and checks it.
function invoke(command, args) {
  try {
    return Promise.resolve(globalThis.window.__TOBRIN__.invoke(command.name, args));
  } catch (failure) {
    return Promise.reject(failure);
  }
}

// An absent nullable argument is sent as null; the others exactly as given.
function methodOf(command) {
  return (...given) => {
    const args = {};
    command.args.forEach(({ key, nullable }, index) => {
      args[key] = nullable ? (given[index] ?? null) : given[index];
    });
    return invoke(command, args);
  };
}

export const backend = Object.freeze(
  Object.fromEntries(COMMANDS.map((command) => [command.method, methodOf(command)])),
);

// The shell dispatches every native event as "tobrin:event" with the event's
// name in the detail; the events carry no payload.
export function onNativeEvent(name, handler) {
  const listener = (event) => {
    if (event?.detail?.name === name) handler(event);
  };
  globalThis.window.addEventListener("tobrin:event", listener);
  return Promise.resolve(() => globalThis.window.removeEventListener("tobrin:event", listener));
}

// Hebrew, Arabic, Syriac, Thaana, N'Ko and neighbours, plus the Hebrew and
// Arabic presentation forms.
export const RTL_CHARS = /[\u0590-\u08FF\uFB1D-\uFDFF\uFE70-\uFEFF]/;

export function directionOf(text) {
  return RTL_CHARS.test(text ?? "") ? "rtl" : "ltr";
}

export function setDirectedText(element, text) {
  element.textContent = text;
  element.dir = directionOf(text);
  return element;
}

// For inputs: follows the typed text.
export function followDirection(input) {
  input.dir = directionOf(input.value);
}

// Keeps the window as tall as the page's #root: every new whole-pixel height
// is sent once through the given fit call.
export function reportHeight(root, fit) {
  let last = 0;
  const observer = new ResizeObserver(() => {
    const height = Math.ceil(root.getBoundingClientRect().height);
    if (height !== last) {
      last = height;
      fit(height);
    }
  });
  observer.observe(root);
  return observer;
}
