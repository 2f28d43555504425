"""Many presses in a row through the accessibility reader, with the selection
moving between presses and another accessible application opening and closing
windows beside it: every press gives a card, the program prints no critical
line and keeps running."""
import json
import os
import re
import subprocess

from tobrin_e2e import (ARTIFACTS, HERE, SHORTCUT_KEYS, AppTestCase, active_window, key, run,
                        visible_windows, wait_until)

SENTENCE = "The ephemeral glow of the evening faded before we reached the hill."
# Keys from the start of the text to a selected word: word ends, then back one
# word with Shift.
WORDS = {
    "ephemeral": "ctrl+Home ctrl+Right ctrl+Right shift+ctrl+Left",
    "glow": "ctrl+Home ctrl+Right ctrl+Right ctrl+Right shift+ctrl+Left",
}
PRESSES = int(os.environ.get("TOBRIN_SOAK_PRESSES", "500"))
CRITICAL = re.compile(r"CRITICAL|assertion .* failed|Segmentation|Aborted|dbus\[", re.I)


def card_shown():
    return bool(visible_windows("Tobrin"))


class SoakTest(AppTestCase):
    def test_hundreds_of_presses_beside_a_busy_accessible_application(self):
        app = self.signed_in()
        selection = self.selection(SENTENCE, "ephemeral")
        churn = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "window_churn.py")],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        try:
            self.assertEqual(churn.stdout.readline().strip(), "ready")
            selection.focus()
            expected = []
            for i in range(PRESSES):
                word = "ephemeral" if i % 2 == 0 else "glow"
                run("xdotool", "key", "--clearmodifiers", *WORDS[word].split())
                key(SHORTCUT_KEYS)
                expected.append(word)
                # The card has opened and looked its word up.
                wait_until(lambda: len(self.lookups()) > i, 15, f"press {i + 1}'s card",
                           every=0.02)
                key("Escape")
                # Closing the card gives the focus back to the text.
                wait_until(lambda: active_window() == selection.window, 15,
                           f"press {i + 1}'s card to close", every=0.02)
                self.assertIsNone(app.process.poll(), f"the program ended at press {i + 1}")
            self.assertFalse(card_shown())
        finally:
            churn.terminate()
            churn.wait(timeout=10)
            churn.stdout.close()
        # Every card looked its own word up, with the sentence only the
        # accessibility reader gives.
        lookups = self.lookups()
        self.assertEqual([l["words"][0] for l in lookups], expected)
        for number, lookup in enumerate(lookups, 1):
            self.assertIn("evening", lookup.get("hint") or "", f"lookup {number}: {lookup}")
        self.assertIsNone(app.process.poll(), "the program ended")
        with open(os.path.join(ARTIFACTS, f"{self.id().split('.')[-1]}.log"),
                  encoding="utf-8", errors="replace") as f:
            bad = [line for line in f if CRITICAL.search(line)]
        self.assertEqual(bad, [])

    def lookups(self):
        return [json.loads(r["body"]) for r in self.service.requests("POST", "/api/v1/ai/cards")]
