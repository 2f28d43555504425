"""The main gesture in a Wayland session: a word selected in a native
Wayland application, captured through `tobrin --capture` (what the
compositor's key binding runs), shown on the card and added."""
import os
import subprocess

from tobrin_e2e import (BIN, EN, SELECTION_APP, AppTestCase, geometry, press, visible_windows,
                        wait_for_text, wait_until)
from test_word import GLOSS, SENTENCE, added_words
from wayland_session import SwaySession


class WaylandTest(AppTestCase):
    def setUp(self):
        super().setUp()
        self.sway = SwaySession().start()
        self.addCleanup(self.sway.stop)

    def native_selection(self, text, word, name):
        """The test application on the Wayland display, holding `word`
        selected in `text`."""
        path = os.path.join(self.scratch, "selection.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        start = text.index(word)
        env = self.sway.env(os.environ)
        env["GDK_BACKEND"] = "wayland"
        process = subprocess.Popen(
            [SELECTION_APP, "--text-file", path, "--select", f"{start}:{start + len(word)}",
             "--class", name], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            env=env)
        self.addCleanup(self.end, process)
        line = process.stdout.readline()
        self.assertTrue(line.startswith("ready"), "the Wayland application did not start")
        return process

    @staticmethod
    def end(process):
        if process.poll() is None:
            process.terminate()
            process.wait(timeout=10)
        process.stdout.close()

    def capture_launch(self):
        return subprocess.run([BIN, "--capture"], env=self.sway.env(self.home.env()), timeout=20,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode

    def test_a_word_selected_in_a_native_application_is_captured_and_added(self):
        # Signed in once on the X server; the keyring keeps the session.
        self.signed_in().stop()
        self.apps.clear()
        self.native_selection(SENTENCE, "ephemeral", "Notes")
        # No copy runs yet: the launch starts the program, which captures.
        log = os.path.join(os.environ.get("TOBRIN_E2E_ARTIFACTS", self.scratch), "wayland.log")
        self.log_file = open(log, "w")
        self.addCleanup(self.log_file.close)
        app = subprocess.Popen([BIN, "--capture"], env=self.sway.env(self.home.env()),
                               stdout=self.log_file, stderr=subprocess.STDOUT)
        self.addCleanup(self.end_app, app)
        wait_for_text(GLOSS, limit=30)
        wait_for_text("Seen in Notes")
        # Neither the selection's place nor the pointer is known: the card
        # sits in the middle of the 1920 × 1080 display.
        box = on_display(self.sway.display, lambda: geometry(visible_windows("Tobrin")[0]))
        self.assertLess(abs(box["X"] + box["WIDTH"] / 2 - 960), 4, box)
        press("Add to Tobrin")
        wait_until(lambda: "ephemeral" in [w["headword"] for w in self.service.words(EN)], 15,
                   "the word in the notebook")
        [(notebook, word)] = added_words(self.service)
        self.assertEqual(notebook, EN)
        self.assertEqual(word["memo"], "Seen in Notes")
        self.assertEqual(word["meanings"][0]["examples"][0]["sentence"], SENTENCE)
        wait_until(lambda: not on_display(self.sway.display, lambda: visible_windows("Tobrin")), 10,
                   "the card to close")

        # The running copy takes the next request; the launch itself ends.
        self.assertEqual(self.capture_launch(), 0)
        wait_for_text(GLOSS)
        self.assertIsNone(app.poll())

        # The settings window gives the line for sway's configuration.
        self.assertEqual(subprocess.run([BIN], env=self.sway.env(self.home.env()), timeout=20,
                                        stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL).returncode, 0)
        wait_for_text(f"bindsym Ctrl+Shift+l exec {BIN} --capture")

    @staticmethod
    def end_app(process):
        if process.poll() is None:
            process.terminate()
            process.wait(timeout=10)


def on_display(display, look):
    """`look` with the X11 tools pointed at `display` (XWayland)."""
    saved = os.environ.get("DISPLAY")
    os.environ["DISPLAY"] = display
    try:
        return look()
    finally:
        os.environ["DISPLAY"] = saved
