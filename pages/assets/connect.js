// The connect flow the three pages share: the Connect button, the wait for
// the browser (with Cancel where the page offers one) and the note each
// failure leaves. Its state lives in the flow, not in a drawing, so a page
// that draws itself again during the wait shows the wait again.
import { backend, errorKind } from "./bridge.js";
import { button, setNote } from "./dom.js";

const CONNECT_LABEL = "Connect to Tobrin";
const WAITING_LABEL = "Waiting for the browser…";
const WAITING_NOTE = { text: "Allow Tobrin in the browser tab that just opened." };

// The note of each failure kind; a kind without one gets `error`'s.
export const FAILURE_NOTES = Object.freeze({
  cancelled: { text: "Nothing was connected." },
  offline: { text: "You seem to be offline. Try again in a moment.", bad: true },
  timeout: { text: "The browser did not answer in time. Try again.", bad: true },
  error: { text: "Could not connect. Try again.", bad: true },
});

const ignore = () => {};

// `onConnected` runs once the account is connected (the page draws itself
// anew); `failureNotes` is the page's own table.
export function connectFlow({ onConnected, failureNotes = FAILURE_NOTES }) {
  let waiting = false;
  let outcome = null;
  let view = null;

  const show = () => {
    if (!view) return;
    const { connectButton, note, cancelIn, cancelButton } = view;
    connectButton.disabled = waiting;
    connectButton.textContent = waiting ? WAITING_LABEL : CONNECT_LABEL;
    if (cancelIn) {
      if (waiting) cancelIn.append(cancelButton);
      else cancelButton.remove();
    }
    setNote(note, outcome?.text ?? "", outcome?.bad ?? false);
  };

  const start = async () => {
    waiting = true;
    outcome = WAITING_NOTE;
    show();
    try {
      await backend.connect();
    } catch (failure) {
      waiting = false;
      outcome = failureNotes[errorKind(failure)] ?? failureNotes.error;
      // Written into whatever the last drawing put on the page.
      show();
      return;
    }
    waiting = false;
    outcome = null;
    onConnected();
  };

  return {
    get waiting() {
      return waiting;
    },
    start,
    // Puts the flow into a new drawing: its Connect button, its note and the
    // element Cancel joins during the wait (none: no Cancel). Null: the page
    // shows no connect button now.
    attach(next) {
      view = next && {
        ...next,
        cancelButton: button("Cancel", { onclick: () => backend.cancelConnect().catch(ignore) }),
      };
      if (!view) return;
      view.connectButton.addEventListener("click", start);
      show();
    },
    // The last attempt's note is stale once the account shows as connected.
    dropOutcome() {
      if (!waiting) outcome = null;
    },
  };
}
