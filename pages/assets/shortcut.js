// Accelerator strings ("CommandOrControl+Shift+L") shown to the user and
// recorded from key presses.

function hostPlatform() {
  return globalThis.window?.__TOBRIN__?.platform ?? globalThis.navigator?.platform ?? "";
}

export function isMacPlatform(platform = hostPlatform()) {
  return /mac/i.test(String(platform ?? ""));
}

export function isWindowsPlatform(platform = hostPlatform()) {
  return /^win/i.test(String(platform ?? ""));
}

// The system key is "Win" on Windows; elsewhere (Linux desktops) it is Super.
export function shortcutLabel(accelerator, mac = isMacPlatform(), platform = hostPlatform()) {
  const superKey = isWindowsPlatform(platform) ? "Win" : "Super";
  const label = (token) => {
    switch (token) {
      case "CommandOrControl":
      case "CmdOrCtrl":
        return mac ? "⌘" : "Ctrl";
      case "Command":
      case "Cmd":
      case "Super":
        return mac ? "⌘" : superKey;
      case "Control":
      case "Ctrl":
        return mac ? "⌃" : "Ctrl";
      case "Shift":
        return mac ? "⇧" : "Shift";
      case "Alt":
      case "Option":
        return mac ? "⌥" : "Alt";
      default:
        return token;
    }
  };
  return String(accelerator ?? "")
    .split("+")
    .map(label)
    .join(mac ? "" : "+");
}

// The physical key, so that keyboard layouts and Shift do not change it.
export function keyNameFromCode(code) {
  if (typeof code !== "string") return null;
  let match = /^Key([A-Z])$/.exec(code);
  if (match) return match[1];
  match = /^Digit([0-9])$/.exec(code);
  if (match) return match[1];
  if (/^F([1-9]|1[0-9]|2[0-4])$/.test(code)) return code;
  if (code === "Space") return "Space";
  return null;
}

export function shortcutFromKeyEvent(event, mac = isMacPlatform()) {
  const key = keyNameFromCode(event.code);
  if (key === null) return null;
  const modifiers = [];
  if (mac ? event.metaKey : event.ctrlKey) modifiers.push("CommandOrControl");
  if (mac && event.ctrlKey) modifiers.push("Control");
  if (!mac && event.metaKey) modifiers.push("Super");
  if (event.altKey) modifiers.push("Alt");
  if (event.shiftKey) modifiers.push("Shift");
  if (modifiers.length === 0 || (modifiers.length === 1 && modifiers[0] === "Shift")) return null;
  return [...modifiers, key].join("+");
}
