// The stand-in for the app's shell inside a test page: window.__TOBRIN__ with
// an invoke that records every call and answers from the scenario's table.
// Answers per command: {ok: value}, {reject: "kind"} or {hold: true} (the test
// settles it later); an array is used in order, its last entry repeating.
export function installFakeShell({ platform, label, answers, desktopScheme }) {
  const calls = [];
  const held = [];
  const problems = [];
  const table = {};
  const set = (cmd, answer) => {
    table[cmd] = Array.isArray(answer) ? [...answer] : [answer];
  };
  for (const [cmd, answer] of Object.entries(answers)) set(cmd, answer);
  const next = (cmd) => {
    const queue = table[cmd];
    if (!queue || queue.length === 0) return { ok: null };
    return queue.length > 1 ? queue.shift() : queue[0];
  };
  const invoke = (cmd, args) => {
    calls.push({ cmd, args: JSON.parse(JSON.stringify(args)), at: Date.now() });
    const answer = next(cmd);
    if (answer.hold) {
      return new Promise((resolve, reject) => held.push({ cmd, resolve, reject }));
    }
    if ("reject" in answer) return Promise.reject(answer.reject);
    return Promise.resolve(structuredClone(answer.ok));
  };
  window.__fake = {
    calls,
    held,
    problems,
    set,
    callsOf: (cmd) => calls.filter((call) => call.cmd === cmd),
    settle(cmd, how, value) {
      const index = held.findIndex((entry) => entry.cmd === cmd);
      if (index < 0) throw new Error(`no held call of ${cmd}`);
      const [entry] = held.splice(index, 1);
      entry[how](value);
    },
    emit: (name) => window.dispatchEvent(new CustomEvent("tobrin:event", { detail: { name } })),
  };
  document.addEventListener("securitypolicyviolation", (event) => {
    problems.push(`CSP ${event.violatedDirective} ${event.blockedURI}`);
  });
  // The shell marks the root element with the desktop's style as soon as it
  // exists, before the page's own scripts and styles.
  if (desktopScheme) {
    const mark = () => {
      if (!document.documentElement) return false;
      document.documentElement.dataset.colorScheme = desktopScheme;
      return true;
    };
    if (!mark()) {
      const observer = new MutationObserver(() => {
        if (mark()) observer.disconnect();
      });
      observer.observe(document, { childList: true });
    }
  }
  Object.defineProperty(window, "__TOBRIN__", {
    value: Object.freeze({ invoke, platform, label }),
    configurable: false,
    writable: false,
  });
}
