#!/usr/bin/python3
"""Reads and drives the app's visible windows through AT-SPI, as assistive
technology would: one fresh connection per call, so nothing is cached.

  a11y.py dump APP            JSON list of the visible windows' nodes
  a11y.py press APP NAME      runs the first action of the node named NAME
  a11y.py focus APP NAME      gives the keyboard focus to the node named NAME
  a11y.py extents APP WORD TEXT
                              screen rectangle (x y width height) of WORD inside
                              the first text of APP (a regular expression over
                              application names) that holds TEXT
"""
import json
import re
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# Deep enough for the pages; bounded so a broken tree cannot loop.
MAX_DEPTH = 40


def find_app(name):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == name:
            return app
    return None


def text_of(node):
    try:
        text = node.get_text_iface()
        if text is None:
            return ""
        return text.get_text(0, text.get_character_count())
    except gi.repository.GLib.Error:
        return ""


def states_of(node):
    states = node.get_state_set()
    wanted = {
        "focused": Atspi.StateType.FOCUSED,
        "enabled": Atspi.StateType.ENABLED,
        "checked": Atspi.StateType.CHECKED,
        "showing": Atspi.StateType.SHOWING,
    }
    return [name for name, state in wanted.items() if states.contains(state)]


def walk(node, window, depth, out):
    if node is None or depth > MAX_DEPTH:
        return
    try:
        role = node.get_role_name()
        name = node.get_name() or ""
    except gi.repository.GLib.Error:
        return
    out.append({"window": window, "role": role, "name": name, "text": text_of(node),
                "states": states_of(node), "node": node})
    for i in range(node.get_child_count()):
        walk(node.get_child_at_index(i), window, depth + 1, out)


def nodes(app_name):
    app = find_app(app_name)
    if app is None:
        return []
    out = []
    for i in range(app.get_child_count()):
        frame = app.get_child_at_index(i)
        if frame is None:
            continue
        if not frame.get_state_set().contains(Atspi.StateType.SHOWING):
            continue
        walk(frame, frame.get_name() or "", 0, out)
    return out


def find_text(node, wanted, depth=0):
    """The first node below `node` whose text holds `wanted`, deepest first."""
    if node is None or depth > MAX_DEPTH:
        return None
    try:
        count = node.get_child_count()
    except gi.repository.GLib.Error:
        return None
    for i in range(count):
        found = find_text(node.get_child_at_index(i), wanted, depth + 1)
        if found is not None:
            return found
    return node if wanted in text_of(node) else None


def word_extents(app_pattern, word, text):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or not re.fullmatch(app_pattern, app.get_name() or ""):
            continue
        node = find_text(app, text)
        if node is None:
            continue
        iface = node.get_text_iface()
        content = text_of(node)
        start = content.index(text) + text.index(word)
        boxes = [iface.get_character_extents(k, Atspi.CoordType.SCREEN)
                 for k in (start, start + len(word) - 1)]
        if any(b.width <= 0 or b.height <= 0 for b in boxes):
            return None
        left = min(b.x for b in boxes)
        top = min(b.y for b in boxes)
        right = max(b.x + b.width for b in boxes)
        bottom = max(b.y + b.height for b in boxes)
        return left, top, right - left, bottom - top
    return None


def main(argv):
    Atspi.set_timeout(2000, 4000)
    if len(argv) >= 2 and argv[0] == "dump":
        found = nodes(argv[1])
        print(json.dumps([{k: v for k, v in n.items() if k != "node"} for n in found]))
        return 0
    if len(argv) >= 3 and argv[0] == "press":
        for n in nodes(argv[1]):
            if n["name"] == argv[2] or (n["role"] != "document web" and n["text"] == argv[2]):
                action = n["node"].get_action_iface()
                if action is not None and action.get_n_actions() > 0:
                    action.do_action(0)
                    return 0
        print(f"nothing named {argv[2]!r} to press", file=sys.stderr)
        return 1
    if len(argv) >= 3 and argv[0] == "focus":
        for n in nodes(argv[1]):
            if n["name"] == argv[2]:
                component = n["node"].get_component_iface()
                if component is not None and component.grab_focus():
                    return 0
        print(f"nothing named {argv[2]!r} to focus", file=sys.stderr)
        return 1
    if len(argv) >= 4 and argv[0] == "extents":
        box = word_extents(argv[1], argv[2], argv[3])
        if box is None:
            print(f"no text holding {argv[3]!r} in {argv[1]!r}", file=sys.stderr)
            return 1
        print(*box)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
