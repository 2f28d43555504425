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

// The shell's invoke may be missing (page opened outside the app) or throw;
// either way the caller gets a rejected promise, never an exception.
function invoke(cmd, args = {}) {
  try {
    return Promise.resolve(globalThis.window.__TOBRIN__.invoke(cmd, args));
  } catch (failure) {
    return Promise.reject(failure);
  }
}

export const backend = Object.freeze({
  state: () => invoke("state"),
  lookup: (notebookId, headword, hint) =>
    invoke("lookup", { notebookId, headword, hint: hint ?? null }),
  addWord: (notebookId, word) => invoke("add_word", { notebookId, word }),
  setNotebook: (notebookId) => invoke("set_notebook", { notebookId }),
  connect: () => invoke("connect"),
  cancelConnect: () => invoke("cancel_connect"),
  disconnect: () => invoke("disconnect"),
  hide: () => invoke("hide_popup"),
  fit: (height) => invoke("fit_popup", { height }),
  accessibility: (request) => invoke("accessibility", { request }),
  openAccessibilitySettings: () => invoke("open_accessibility_settings"),
  openSettings: () => invoke("open_settings"),
  getSettings: () => invoke("get_settings"),
  setShortcut: (shortcut) => invoke("set_shortcut", { shortcut }),
  answerDesktopShortcut: (agreed) => invoke("answer_desktop_shortcut", { agreed }),
  setStartOnLogin: (on) => invoke("set_start_on_login", { on }),
  appInfo: () => invoke("app_info"),
  recent: () => invoke("recent"),
  addTyped: (text) => invoke("panel_add", { text }),
  hidePanel: () => invoke("hide_panel"),
  fitPanel: (height) => invoke("fit_panel", { height }),
  openWeb: (wordId) => invoke("open_web", { wordId: wordId ?? null }),
  quit: () => invoke("quit"),
});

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
