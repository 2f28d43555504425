// The settings window: drawn whole from three reads of the native side, and
// drawn again whenever something may have changed.
import { backend, errorKind, onNativeEvent } from "./bridge.js";
import { connectFlow, FAILURE_NOTES } from "./connect.js";
import { button, el, setNote } from "./dom.js";
import {
  isMacPlatform,
  isWindowsPlatform,
  shortcutFromKeyEvent,
  shortcutLabel,
} from "./shortcut.js";

const root = document.getElementById("root");
if (!root) throw new Error("settings.html has no #root");

const mac = isMacPlatform();
const windows = !mac && isWindowsPlatform();

const page = {
  root,
  backend,
  mac,
  // The key handler while a new shortcut is being recorded.
  recording: null,
  // The connect under way and the last one's outcome: a drawing (the window
  // redraws on every focus, so on coming back from the browser) shows them
  // again instead of an idle button. Being offline has no note of its own
  // here.
  connect: connectFlow({
    onConnected: () => render(),
    failureNotes: {
      cancelled: FAILURE_NOTES.cancelled,
      timeout: FAILURE_NOTES.timeout,
      error: FAILURE_NOTES.error,
    },
  }),
};

const ignore = () => {};

function section(id, title, children) {
  return el("section", { class: "section", id }, [el("h2", { text: title }), ...children]);
}

function row(children, props = {}) {
  return el("div", { class: "row", ...props }, children);
}

function small(text) {
  return el("p", { class: "dim small", text });
}

function stopRecording() {
  if (page.recording) {
    document.removeEventListener("keydown", page.recording, true);
    page.recording = null;
  }
}

function accountSection(state) {
  if (state.connected && state.user) {
    page.connect.attach(null);
    page.connect.dropOutcome();
    const user = state.user;
    const accountRow = row([]);
    const showAccount = () => {
      accountRow.replaceChildren(
        el("div", { class: "grow" }, [
          el("div", { class: "strong", text: user.displayName || user.email }),
          el("div", { class: "dim", text: user.email }),
        ]),
        button("Sign out", { onclick: confirmSignOut }),
      );
    };
    const confirmSignOut = () => {
      accountRow.replaceChildren(
        el("div", { class: "grow", text: "Sign out of Tobrin on this computer?" }),
        button("Sign out", {
          class: "btn danger",
          onclick: () => backend.disconnect().then(() => render(), ignore),
        }),
        button("Cancel", { onclick: () => render() }),
      );
    };
    showAccount();
    return section("account", "Account", [
      accountRow,
      small("Listed under Settings, Signed-in devices in Tobrin as “Desktop app”."),
    ]);
  }

  const note = el("p", { class: "note" });
  const connectButton = button("Connect to Tobrin", { class: "btn primary" });
  const accountRow = row([
    el("div", {
      class: "grow",
      text: "Not connected. You allow this app in your browser; it never sees your password.",
    }),
    connectButton,
  ]);
  page.connect.attach({ connectButton, note, cancelIn: accountRow });
  return section("account", "Account", [accountRow, note]);
}

function shortcutSection(settings) {
  let saved = settings.shortcut;
  const keys = el("kbd", { class: "keys", text: shortcutLabel(saved, mac) });
  const change = button("Change");
  const note = el("p", { class: "note" });

  const save = (accelerator) => {
    // The desktop may ask the user before it binds the keys; the answer
    // waits for that.
    if (settings.shortcutSetup?.mechanism === "desktop_request") {
      setNote(note, "Your desktop may ask you to confirm the new shortcut.");
    }
    backend.setShortcut(accelerator).then(
      (answer) => {
        saved = answer;
        keys.textContent = shortcutLabel(saved, mac);
        setNote(note, "Saved.");
      },
      (failure) => {
        keys.textContent = shortcutLabel(saved, mac);
        setNote(
          note,
          errorKind(failure) === "taken"
            ? "Another app or the system uses that shortcut. Try another."
            : "Could not change the shortcut. Try again.",
          true,
        );
      },
    );
  };

  const finish = () => {
    stopRecording();
    change.disabled = false;
  };

  change.addEventListener("click", () => {
    stopRecording();
    keys.textContent = "Press the new shortcut…";
    change.disabled = true;
    setNote(
      note,
      `Use at least one of ${mac ? "⌘, ⌃ or ⌥" : "Ctrl or Alt"}, then a letter or a number. Esc keeps the old one.`,
    );
    page.recording = (event) => {
      event.preventDefault();
      event.stopPropagation();
      if (event.key === "Escape") {
        finish();
        keys.textContent = shortcutLabel(saved, mac);
        setNote(note, "");
        return;
      }
      const accelerator = shortcutFromKeyEvent(event, mac);
      if (accelerator === null) return;
      finish();
      save(accelerator);
    };
    document.addEventListener("keydown", page.recording, true);
  });

  return section("shortcut", "Shortcut", [
    row([el("div", { class: "grow", text: "Add the selected word" }), keys, change]),
    note,
    ...desktopShortcut(settings.shortcutSetup),
  ]);
}

// Where the keys reach nothing now, what the user can do. `desktop` is the
// name of the desktop that holds the shortcut, as the program hands it over.
const notHeld = {
  own_grab: () =>
    "The shortcut does nothing now: another app or the system holds these keys. Choose other keys with Change.",
  desktop_request: () =>
    "The shortcut does nothing now: your desktop did not give these keys to Tobrin. Choose other keys with Change.",
  desktop_service: (desktop) =>
    desktop
      ? `The shortcut does nothing now: ${desktop} gave these keys to another shortcut. Choose other keys with Change, or give Tobrin keys in ${desktop}'s Shortcuts settings.`
      : "The shortcut does nothing now: your desktop gave these keys to another shortcut. Choose other keys with Change, or give Tobrin keys in its shortcut settings.",
};

// Where the desktop, not Tobrin, listens for the shortcut: how it is set up
// there; wherever the keys reach nothing, that it is so.
function desktopShortcut(setup) {
  const mechanism = setup?.mechanism ?? "own_grab";
  const status = setup?.status ?? "held";
  const desktop = setup?.desktopName ?? null;
  if (status === "not_held" && notHeld[mechanism]) {
    return [el("p", { class: "note bad", text: notHeld[mechanism](desktop) })];
  }
  if (mechanism === "own_grab") return [];
  if (mechanism === "desktop_request" && status === "waiting") {
    return [
      el("p", {
        class: "dim",
        text: "Waiting for your desktop to take the shortcut. It may ask you to confirm it in a window of its own.",
      }),
    ];
  }
  if (mechanism === "desktop_request") {
    // The desktop may have bound other keys than the ones asked for (its
    // dialog lets the user choose): show its own words for them.
    const keys = setup.instructions
      ? [
          el("p", { class: "dim", text: "Your desktop’s keys for it:" }),
          el("code", { class: "command", text: setup.instructions }),
        ]
      : [];
    return [
      el("p", { class: "dim", text: "Your desktop listens for the shortcut and tells Tobrin." }),
      ...keys,
    ];
  }
  if (mechanism === "desktop_service") {
    return [
      el("p", {
        class: "dim",
        text: desktop
          ? `${desktop} listens for the shortcut and tells Tobrin. Its Shortcuts settings list it under Tobrin.`
          : "Your desktop listens for the shortcut and tells Tobrin. Its shortcut settings list it under Tobrin.",
      }),
    ];
  }
  if (mechanism === "compositor_config") {
    return [
      el("p", {
        class: "dim",
        text: `Add this line to your ${desktop ?? "compositor’s"} configuration, then reload it:`,
      }),
      el("code", { class: "command", text: setup.instructions ?? "" }),
    ];
  }
  if (mechanism === "desktop_settings") {
    const name = desktop ?? "your desktop";
    const owner = desktop ? `${desktop}'s` : "your desktop’s";
    const note = el("p", { class: "note" });
    const where = desktop ?? "shortcuts";
    const answer = button(setup.agreed ? `Remove from ${where}` : `Add to ${where}`);
    answer.addEventListener("click", () => {
      answer.disabled = true;
      backend.answerDesktopShortcut(!setup.agreed).catch(() => {
        answer.disabled = false;
        setNote(note, `${capitalised(owner)} keyboard settings could not be changed. Try again.`, true);
      });
    });
    return [
      row([
        el("p", {
          class: "grow dim",
          text: setup.agreed
            ? `${capitalised(name)} runs Tobrin when you press the shortcut: it is in ${owner} keyboard shortcuts.`
            : `${capitalised(name)} listens for shortcuts itself. Add this one to ${owner} keyboard shortcuts so that it works in every app.`,
        }),
        answer,
      ]),
      note,
    ];
  }
  return [
    el("p", {
      class: "dim",
      text: "Your desktop listens for shortcuts itself. In its keyboard settings, add a custom shortcut with the keys above that runs:",
    }),
    el("code", { class: "command", text: setup.instructions ?? "" }),
  ];
}

function capitalised(text) {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

function readingSection(state) {
  if (state.permission === "not_needed") {
    return section("reading", "Reading the selection", [
      el("p", {
        class: "dim",
        text: windows
          ? "Tobrin reads the selected text through Windows UI Automation. Where an app does not offer it, Tobrin copies the selection and then puts your clipboard back as it was."
          : "Tobrin reads the selected text through the desktop’s accessibility interface (AT-SPI). Where an app does not offer it, Tobrin copies the selection and then puts your clipboard back as it was.",
      }),
    ]);
  }
  const allowed = state.permission === "granted";
  return section("reading", "Reading the selection", [
    row([
      el("div", {
        class: "grow",
        text: allowed ? "Accessibility is allowed." : "Accessibility is not allowed yet.",
      }),
      button("Open System Settings", {
        class: allowed ? "btn" : "btn primary",
        onclick: () => {
          backend.openAccessibilitySettings().catch(ignore);
        },
      }),
    ]),
    small(
      "macOS asks before an app may read what you select in other apps. Tobrin reads only the selected text (and the sentence around it, to keep as an example), and only when you press the shortcut. If an app does not share its selection, Tobrin copies it and then puts your clipboard back exactly as it was. Without the permission you can still type a word.",
    ),
  ]);
}

function notebookSection(state) {
  const list = Array.isArray(state.notebooks) ? state.notebooks : [];
  if (!state.connected) {
    return section("notebook", "Notebook", [
      el("p", { class: "dim", text: "Connect to choose the notebook new words go to." }),
    ]);
  }
  if (list.length === 0) {
    return section("notebook", "Notebook", [
      el("p", { class: "dim", text: "Create a notebook in Tobrin first." }),
    ]);
  }
  const select = el(
    "select",
    { "aria-label": "Notebook for new words" },
    list.map((notebook) => el("option", { value: notebook.id, text: notebook.title })),
  );
  select.value = state.notebookId ?? "";
  select.addEventListener("change", () => {
    backend.setNotebook(select.value).catch(ignore);
  });
  return section("notebook", "Notebook", [
    row([el("div", { class: "grow", text: "New words go to" }), select]),
    small(
      "A word that cannot be in this notebook’s language (a Persian word in an English notebook) goes to the notebook that takes its script, and the card says so.",
    ),
  ]);
}

function startSection(settings, info) {
  // A development build never adds itself: the box shows what is registered
  // (an entry left by a release build), and can only take that away.
  const development = settings.developmentBuild === true;
  const checked = development ? info.autostartEnabled === true : settings.startOnLogin === true;
  const box = el("input", { type: "checkbox", checked, disabled: development && !checked });
  box.addEventListener("change", () => {
    if (development) box.disabled = !box.checked;
    backend.setStartOnLogin(box.checked).catch(ignore);
  });
  const children = [
    el("label", { class: "row" }, [el("span", { class: "grow", text: "Open Tobrin when I log in" }), box]),
  ];
  if (settings.developmentBuild === true) {
    children.push(
      small(
        `This is a development build (${info.apiOrigin}); it never adds itself to your login items.`,
      ),
    );
  }
  children.push(small("Tobrin follows your system’s light or dark appearance."));
  return section("startup", "Start", children);
}

function privacySection() {
  return section("privacy", "What leaves this computer", [
    el("ul", { class: "dim small" }, [
      el("li", {
        text: "When you look a word up: the word, and the sentence it was in as a hint for its meaning.",
      }),
      el("li", {
        text: "When you add it: the word, its meaning, that sentence as an example, and a private note naming the app, such as “Seen in Microsoft Word”.",
      }),
      el("li", {
        text: "Never a window title, a document name, the rest of the text, or anything you did not select.",
      }),
    ]),
  ]);
}

function aboutSection(info) {
  const system = mac ? "macOS" : windows ? "Windows" : "Linux";
  return section("about", "About", [
    el("p", { class: "dim", text: `Tobrin for ${system}, version ${info.version}` }),
  ]);
}

async function render() {
  let state;
  let settings;
  let info;
  try {
    [state, settings, info] = await Promise.all([
      backend.state(),
      backend.getSettings(),
      backend.appInfo(),
    ]);
  } catch {
    stopRecording();
    page.connect.attach(null);
    root.replaceChildren(
      el("p", {
        class: "note bad",
        text: "Settings could not be read. Close this window and open it again.",
      }),
    );
    return;
  }
  // The recording prompt goes with the old content; a recorder left behind
  // would swallow every key press with nothing on screen to say so.
  stopRecording();
  root.replaceChildren(
    el("header", { class: "top" }, [
      el("h1", { text: "Tobrin" }),
      el("p", {
        class: "lead",
        text: `Select a word in any app and press ${shortcutLabel(settings.shortcut, mac)}. Its meaning shows while it goes into your notebook.`,
      }),
    ]),
    accountSection(state),
    shortcutSection(settings),
    readingSection(state),
    notebookSection(state),
    startSection(settings, info),
    privacySection(),
    aboutSection(info),
  );
}

onNativeEvent("session:changed", () => render());
onNativeEvent("settings:changed", () => render());
window.addEventListener("focus", () => render());
render();
