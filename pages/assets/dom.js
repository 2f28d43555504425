// Small DOM builders shared by the pages (no inline markup: the pages' CSP
// refuses inline scripts and styles, so everything is built node by node).

export function el(tag, props = {}, children = []) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (value === undefined || value === null) continue;
    if (value === false) {
      if (key in node) node[key] = false;
      continue;
    }
    if (key === "class") node.className = value;
    else if (key === "text") node.textContent = value;
    else if (key === "dataset") Object.assign(node.dataset, value);
    else if (key.startsWith("on")) node.addEventListener(key.slice(2), value);
    else if (key in node && !key.startsWith("aria") && key !== "role") node[key] = value;
    else node.setAttribute(key, value === true ? "" : value);
  }
  node.append(...[children].flat().filter((child) => child !== null && child !== undefined));
  return node;
}

export function button(label, props = {}) {
  return el("button", { type: "button", class: "btn", text: label, ...props });
}

// A note is hidden while empty (CSS :empty); "bad" shows it as a warning.
export function setNote(note, text, bad = false) {
  note.textContent = text;
  note.className = bad ? "note bad" : "note";
}

const SVG = "http://www.w3.org/2000/svg";

export function icon(name, className = "icon") {
  const svg = document.createElementNS(SVG, "svg");
  svg.setAttribute("viewBox", "0 0 24 24");
  svg.setAttribute("aria-hidden", "true");
  svg.setAttribute("class", className);
  for (const d of PATHS[name]) {
    const path = document.createElementNS(SVG, "path");
    path.setAttribute("d", d);
    svg.append(path);
  }
  return svg;
}

const PATHS = {
  mark: ["M5.5 4.5h13a1.5 1.5 0 0 1 1.5 1.5v2a1.5 1.5 0 0 1-1.5 1.5H14.5v9a1.5 1.5 0 0 1-1.5 1.5h-2A1.5 1.5 0 0 1 9.5 18.5v-9H5.5A1.5 1.5 0 0 1 4 8V6a1.5 1.5 0 0 1 1.5-1.5z"],
  check: ["M5 12.5l4.2 4.2L19 7"],
  enter: ["M19 5v6a3 3 0 0 1-3 3H6", "M10 10l-4 4 4 4"],
};
