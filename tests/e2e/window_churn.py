#!/usr/bin/python3
"""An accessible GTK application that keeps opening and closing small windows
without taking the focus, until it is terminated.

  window_churn.py [PERIOD_MS]
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

PERIOD_MS = int(sys.argv[1]) if len(sys.argv) > 1 else 150
windows = []
tick = 0


def churn():
    global tick
    tick += 1
    if len(windows) < 3:
        window = Gtk.Window(title=f"churn {tick}")
        window.set_accept_focus(False)
        window.set_focus_on_map(False)
        window.set_default_size(160, 60)
        window.move(40 + 30 * len(windows), 700)
        window.add(Gtk.Label(label=f"window {tick} with some text"))
        window.show_all()
        windows.append(window)
    else:
        windows.pop(0).destroy()
    return True


GLib.timeout_add(PERIOD_MS, churn)
print("ready", flush=True)
Gtk.main()
