"""The main gesture in a Wayland session: a word selected in a native
Wayland application, captured through `tobrin --capture` (what the
compositor's key binding runs), shown on the card and added."""
import json
import os
import subprocess

from tobrin_e2e import (APP_ID, BIN, EN, SELECTION_APP, AppTestCase, active_window, geometry,
                        press, run, visible_windows, wait_for_text, wait_until)
from test_word import GLOSS, SENTENCE, added_words, assert_added_with_its_sentence
from wayland_session import SwaySession


class WaylandTest(AppTestCase):
    def setUp(self):
        super().setUp()
        self.sway = SwaySession().start()
        self.addCleanup(self.sway.stop)

    def native_selection(self, text, word, name, accessibility=True, keys=False):
        """The test application on the Wayland display, holding `word`
        selected in `text`; with `keys` it prints every chord it gets."""
        path = os.path.join(self.scratch, "selection.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        start = text.index(word)
        env = self.sway.env(os.environ)
        env["GDK_BACKEND"] = "wayland"
        if not accessibility:
            env["NO_AT_BRIDGE"] = "1"
        process = subprocess.Popen(
            [SELECTION_APP, "--text-file", path, "--select", f"{start}:{start + len(word)}",
             "--class", name, *(["--keys"] if keys else [])], stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, text=True, env=env)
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

    def start_capturing(self, env=None):
        """`tobrin --capture` with no copy running: the program starts and
        captures."""
        return self.launch(["--capture"], env)

    def start_running(self):
        """The program started in the session, ready for capture requests."""
        app = self.launch([])
        wait_until(lambda: run("gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                               "--object-path", "/org/freedesktop/DBus", "--method",
                               "org.freedesktop.DBus.NameHasOwner", APP_ID,
                               check=False).stdout.strip() == "(true,)", 30, "the program")
        return app

    def launch(self, args, env=None):
        log = os.path.join(os.environ.get("TOBRIN_E2E_ARTIFACTS", self.scratch),
                           f"wayland-{self.id().split('.')[-1]}.log")
        self.log_file = open(log, "a")
        self.addCleanup(self.log_file.close)
        app = subprocess.Popen([BIN, *args], env=env or self.sway.env(self.home.env()),
                               stdout=self.log_file, stderr=subprocess.STDOUT)
        self.addCleanup(self.end_app, app)
        return app

    def wl_copy(self, text, mime_type):
        # wl-copy stays behind to serve it until another owner takes the clipboard.
        subprocess.run(["wl-copy", "--type", mime_type, text], env=self.sway.env(os.environ),
                       check=True, timeout=10)

    def wl_paste(self, *args):
        return subprocess.run(["wl-paste", "--no-newline", *args], env=self.sway.env(os.environ),
                              capture_output=True, text=True, timeout=10).stdout

    def capture_launch(self):
        return subprocess.run([BIN, "--capture"], env=self.sway.env(self.home.env()), timeout=20,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode

    def test_a_word_selected_in_a_native_application_is_captured_and_added(self):
        # Signed in once on the X server; the keyring keeps the session.
        self.signed_in().stop()
        self.apps.clear()
        self.native_selection(SENTENCE, "ephemeral", "Notes")
        # No copy runs yet: the launch starts the program, which captures.
        app = self.start_capturing()
        wait_for_text(GLOSS, limit=30)
        wait_for_text("Seen in Notes")
        # Neither the selection's place nor the pointer is known: the card
        # sits in the middle of the 1920 × 1080 display.
        box = on_display(self.sway.display, lambda: geometry(visible_windows("Tobrin")[0]))
        self.assertLess(abs(box["X"] + box["WIDTH"] / 2 - 960), 4, box)
        press("Add to Tobrin")
        assert_added_with_its_sentence(self, self.service)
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

    def test_an_application_without_accessibility_copies_through_data_control(self):
        self.signed_in().stop()
        self.apps.clear()
        earlier = "<b>an earlier</b> clipboard"
        self.wl_copy(earlier, "text/html")
        types = self.wl_paste("--list-types")
        self.start_running()
        self.native_selection(SENTENCE, "ephemeral", "Plain", accessibility=False)
        self.assertEqual(self.capture_launch(), 0)
        wait_for_text(GLOSS, limit=30)
        press("Add to Tobrin")
        wait_until(lambda: "ephemeral" in [w["headword"] for w in self.service.words(EN)], 15,
                   "the word in the notebook")
        # A copied selection comes without its sentence.
        [(_, word)] = added_words(self.service)
        self.assertNotIn(SENTENCE, json.dumps(word))
        # The user's clipboard is theirs again, with its type, now served by the program.
        self.assertEqual(self.wl_paste("--list-types"), types)
        self.assertEqual(self.wl_paste("--type", "text/html"), earlier)

        # Again, while the program itself owns the clipboard it saves.
        wait_until(lambda: not on_display(self.sway.display, lambda: visible_windows("Tobrin")), 10,
                   "the card to close")
        self.assertEqual(self.capture_launch(), 0)
        wait_for_text(GLOSS)
        self.assertEqual(self.wl_paste("--type", "text/html"), earlier)

    def test_an_empty_clipboard_stays_empty(self):
        self.signed_in().stop()
        self.apps.clear()
        subprocess.run(["wl-copy", "--clear"], env=self.sway.env(os.environ), check=True,
                       timeout=10)
        self.start_running()
        self.native_selection(SENTENCE, "ephemeral", "Plain", accessibility=False)
        self.assertEqual(self.capture_launch(), 0)
        wait_for_text(GLOSS, limit=30)
        self.assertEqual(self.wl_paste("--list-types"), "")

    def test_the_copy_chord_follows_the_focused_application(self):
        self.signed_in().stop()
        self.apps.clear()
        # foot copies with Control+Shift+C; Control+C would interrupt its shell.
        terminal = self.native_selection(SENTENCE, "ephemeral", "foot", accessibility=False,
                                         keys=True)
        self.start_capturing()
        self.assertEqual(terminal.stdout.readline().strip(), "key control+shift+c")
        # It did not copy: nothing to read, the card opens for typing.
        wait_for_text("Type it, then press Enter", limit=30)

    def test_a_word_selected_in_a_terminal_is_copied_with_its_own_chord(self):
        self.signed_in().stop()
        self.apps.clear()
        self.start_running()
        self.wl_copy("an earlier clipboard", "text/plain;charset=utf-8")
        # foot offers no accessibility; its shell command ends on an interrupt,
        # and foot with it.
        env = self.sway.env(os.environ)
        terminal = subprocess.Popen(
            ["foot", "sh", "-c", f"printf '%s\\n' '{SENTENCE}'; exec sleep 600"], env=env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=self.scratch)
        self.addCleanup(self.end_app, terminal)
        wait_until(lambda: self.sway.focused_app_id() == "foot", 15, "foot to have the focus")
        # Its search mode selects the match and leaves it selected on Return.
        wtype = ["wtype", "-M", "ctrl", "-M", "shift", "r", "-m", "shift", "-m", "ctrl"]
        subprocess.run(wtype, env=env, check=True, timeout=10)
        subprocess.run(["wtype", "ephemeral"], env=env, check=True, timeout=10)
        subprocess.run(["wtype", "-k", "Return"], env=env, check=True, timeout=10)
        wait_until(lambda: self.wl_paste("--primary") == "ephemeral", 10, "the selection in foot")
        self.assertEqual(self.capture_launch(), 0)
        wait_for_text(GLOSS)
        self.assertIsNone(terminal.poll(), "the terminal got an interrupt")
        self.assertEqual(self.wl_paste(), "an earlier clipboard")
        # Only the compositor knows foot, by its app id; its desktop entry
        # names it in the word's note.
        press("Add to Tobrin")
        wait_until(lambda: "ephemeral" in [w["headword"] for w in self.service.words(EN)], 15,
                   "the word in the notebook")
        [(_, word)] = added_words(self.service)
        self.assertEqual(word.get("memo"), "Seen in Foot")

    def test_a_native_application_is_read_after_our_settings_window_closed(self):
        self.signed_in().stop()
        self.apps.clear()
        self.start_running()
        # As at a first start: the settings window takes the focus and is
        # closed with no other window on screen.
        self.assertEqual(subprocess.run([BIN], env=self.sway.env(self.home.env()), timeout=20,
                                        stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL).returncode, 0)
        settings = wait_until(lambda: (self.on_sway(lambda: visible_windows("Tobrin Settings"))
                                       or [None])[0], 20, "the settings window")
        self.assertTrue(self.sway.close('[title="^Tobrin Settings$"]'))
        wait_until(lambda: not self.on_sway(lambda: visible_windows("Tobrin Settings")), 10,
                   "the settings to hide")
        # XWayland still names it the active window.
        self.assertEqual(self.on_sway(active_window), settings)

        # A word selected in a native Wayland application.
        self.native_selection(SENTENCE, "ephemeral", "Notes")
        self.assertEqual(self.capture_launch(), 0)
        wait_for_text(GLOSS, limit=30)
        wait_for_text("Seen in Notes")

    def on_sway(self, look):
        return on_display(self.sway.display, look)

    def test_without_data_control_nothing_is_sent_and_the_card_asks_for_the_word(self):
        # What GNOME offers: no data-control, no virtual keyboard. A compositor
        # the program cannot reach stands for it.
        self.signed_in().stop()
        self.apps.clear()
        plain = self.native_selection(SENTENCE, "ephemeral", "Plain", accessibility=False,
                                      keys=True)
        env = self.sway.env(self.home.env())
        env["WAYLAND_DISPLAY"] = os.path.join(self.scratch, "no-compositor")
        self.start_capturing(env)
        wait_for_text("Type it, then press Enter", limit=30)
        plain.terminate()
        plain.wait(timeout=10)
        self.assertNotIn("key", plain.stdout.read())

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
