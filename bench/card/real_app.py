#!/usr/bin/python3
"""Starts one application of the end-to-end suite's table with the word
selected in it, for card_bench to press the shortcut on.

  real_app.py LABEL   prints "ready WINDOW VIA" (VIA: the capture path the
                      application gives) or "failed REASON", then keeps the
                      application until its standard input closes.
"""
import os
import shutil
import sys
import tempfile

scratch = tempfile.mkdtemp(prefix="tobrin-real-app-")
os.environ.setdefault("TOBRIN_E2E_ARTIFACTS", scratch)
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                                "e2e"))

from test_real_apps import APPS, RunningApp, select_word, write_documents  # noqa: E402


def main(label):
    [app] = [a for a in APPS if a.label == label]
    write_documents(scratch)
    running = None
    try:
        running = RunningApp(app, scratch)
        select_word(running)
        via = "accessibility" if app.sentence else "clipboard"
        print("ready", int(running.window), via, flush=True)
    except Exception as failure:  # noqa: BLE001 - reported to the benchmark
        print("failed", str(failure).splitlines()[0] if str(failure) else type(failure).__name__,
              flush=True)
    sys.stdin.read()
    if running is not None:
        running.stop()
    shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv[1])
