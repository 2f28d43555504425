// Test page script: records what the shell lets it see.
import { startedAt } from "./probe-start.js";

window.probe = {
  startedAt,
  events: [],
  evalRan: false,
};
try {
  // The pages' policy refuses eval.
  window.eval("window.probe.evalRan = true");
} catch {
  // expected
}
window.addEventListener("tobrin:event", (event) => {
  window.probe.events.push(event.detail.name);
});
document.getElementById("status").textContent = `ready in ${window.__TOBRIN__.label}`;
window.probe.ready = true;
// Tells the native side that a page script ran (the start-up benchmark).
window.__TOBRIN__.invoke("probe_ready", {}).catch(() => {});
