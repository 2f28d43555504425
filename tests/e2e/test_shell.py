"""The program as a desktop citizen: first start, stored session, second
launch, the tray and its panel, the shortcut, quitting."""
import os
import shutil
import subprocess
import time

from tobrin_e2e import (APP_ID, RELEASE_ID, AppTestCase, SHORTCUT_KEYS, active_window, click_at,
                        close_window, focus, geometry, key, press, screenshot, tray_icon_center,
                        tray_icons, type_text, visible_windows, wait_for_text, wait_until, xdotool)


class StartTest(AppTestCase):
    def test_first_start_creates_the_settings_and_shows_the_settings_window(self):
        app = self.start_app()
        window = self.settings_window()
        settings = wait_until(lambda: os.path.exists(self.home.settings_file) and
                              self.home.settings(), 10, "settings.json")
        self.assertEqual(settings["shortcut"], "CommandOrControl+Shift+L")
        self.assertTrue(settings["startOnLogin"])
        self.assertEqual(settings["recent"], [])
        # A development build never adds itself to the session's autostart.
        self.assertFalse(os.path.exists(self.home.autostart_file))
        wait_for_text("Connect to Tobrin")
        wait_until(tray_icons, 15, "the tray icon")
        self.assertEqual(len(tray_icons()), 1)
        # Centred on the screen.
        box = geometry(window)
        self.assertLess(abs(box["X"] + box["WIDTH"] / 2 - 960), 40)
        screenshot("settings-first-start")
        self.assertIsNone(app.process.poll())

    def test_a_development_build_leaves_the_release_settings_alone(self):
        if APP_ID == RELEASE_ID:
            self.skipTest("a release build")
        release_dir = os.path.join(self.home.config, RELEASE_ID)
        os.makedirs(release_dir)
        release_file = os.path.join(release_dir, "settings.json")
        release_settings = b'{"shortcut":"Alt+K","notebookId":null,"recent":[]}'
        with open(release_file, "wb") as f:
            f.write(release_settings)
        app = self.start_app()
        self.settings_window()
        # Its own first start, in its own folder; the release's file untouched.
        settings = wait_until(lambda: os.path.exists(self.home.settings_file) and
                              self.home.settings(), 10, "settings.json")
        self.assertEqual(settings["shortcut"], "CommandOrControl+Shift+L")
        self.assertEqual(os.path.basename(self.home.settings_dir), APP_ID)
        with open(release_file, "rb") as f:
            self.assertEqual(f.read(), release_settings)
        self.assertIsNone(app.process.poll())

    def test_a_stored_session_starts_without_a_window(self):
        first = self.start_app()
        self.connect()
        first.stop()
        self.start_app()
        wait_until(tray_icons, 15, "the tray icon")
        time.sleep(2)  # give a wrongly shown window the time to appear
        self.assertEqual(visible_windows("Tobrin Settings"), [])

    def test_a_settings_file_that_is_not_json_keeps_its_bytes(self):
        os.makedirs(self.home.settings_dir, exist_ok=True)
        garbage = b"{ this is not json"
        with open(self.home.settings_file, "wb") as f:
            f.write(garbage)
        app = self.start_app()
        self.settings_window()
        wait_for_text("Ctrl+Shift+L")
        with open(self.home.settings_file, "rb") as f:
            self.assertEqual(f.read(), garbage)
        self.assertIsNone(app.process.poll())

    def test_a_second_launch_ends_at_once_and_brings_the_settings_forward(self):
        app = self.start_app()
        self.connect()
        # Hide the settings window the way its close button does.
        window = self.settings_window()
        close_window(window)
        wait_until(lambda: not visible_windows("Tobrin Settings"), 10, "the window to hide")
        self.assertIsNone(app.process.poll(), "closing the settings window ended the app")
        self.assertEqual(app.launch_again(), 0)
        window = self.settings_window()
        wait_until(lambda: active_window() == window, 10, "the settings window to be active")
        self.assertEqual(len(tray_icons()), 1)

    def test_two_launches_at_once_leave_one_running_copy(self):
        launches = [subprocess.Popen([os.environ["TOBRIN_BIN"]], env=self.home.env(),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    for _ in range(2)]
        try:
            wait_until(lambda: any(p.poll() is not None for p in launches), 20,
                       "one launch to end")
            ended = [p for p in launches if p.poll() is not None]
            self.assertEqual(len(ended), 1)
            self.assertEqual(ended[0].returncode, 0)
            self.settings_window()
        finally:
            for p in launches:
                if p.poll() is None:
                    p.terminate()
                    p.wait(timeout=10)

    def test_a_program_without_its_web_module_ends_with_1_and_says_why(self):
        # A copy of the program with no module where it looks, or with a file
        # there that is no library: the first is told before the tray is
        # made, the second once the views are wanted.
        cases = [("missing", None, "the web module libtobrin-web.so is missing"),
                 ("not a library", b"not an ELF file", "cannot load the web module")]
        for name, module, said in cases:
            with self.subTest(name):
                folder = os.path.join(self.scratch, name.replace(" ", "-"))
                os.makedirs(folder)
                program = os.path.join(folder, "tobrin")
                shutil.copy(os.environ["TOBRIN_BIN"], program)
                if module is not None:
                    with open(os.path.join(folder, "libtobrin-web.so"), "wb") as f:
                        f.write(module)
                ended = subprocess.run([program], env=self.home.env(), timeout=30,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                self.assertEqual(ended.returncode, 1, ended.stderr)
                self.assertIn("error while building Tobrin: " + said, ended.stderr)
                self.assertEqual(visible_windows("Tobrin Settings"), [])


class TrayTest(AppTestCase):
    def test_the_icon_toggles_the_panel_under_it_and_quit_ends_with_0(self):
        app = self.start_app()
        self.connect()
        self.close_settings()
        x, y = tray_icon_center()
        click_at(x, y)
        panel = self.card_window()
        wait_for_text("English words")
        box = geometry(panel)
        # Under the icon at the top of the screen, inside the screen.
        self.assertGreaterEqual(box["Y"], y)
        self.assertLessEqual(box["X"], x)
        self.assertLessEqual(box["X"] + box["WIDTH"], 1920)
        screenshot("panel")
        time.sleep(0.5)  # a click soon after opening would count as the same press
        click_at(x, y)
        wait_until(lambda: not visible_windows("Tobrin"), 10, "the panel to close")
        # The menu: right click, then "Quit Tobrin".
        click_at(x, y, button=3)
        time.sleep(1)
        screenshot("tray-menu")
        key("Up")  # the last item
        key("Return")
        self.assertEqual(app.wait_exit(15), 0)


class QuitTest(AppTestCase):
    """Quitting while a command waits: the process ends with 0 at once, not
    when the wait would have ended (600 s for a connect)."""

    def quit_from_the_tray_menu(self):
        x, y = tray_icon_center()
        click_at(x, y, button=3)
        time.sleep(1)
        key("Up")  # the last item, "Quit Tobrin"
        key("Return")

    def test_quit_while_the_browser_connect_waits(self):
        self.service.admin("POST", "connect", {"approve": "ask"})  # the page waits for a click
        app = self.start_app()
        self.settings_window()
        press("Connect to Tobrin", limit=20)
        wait_until(lambda: "/connect-desktop" in self.home.browsed(), 20, "the browser")
        wait_for_text("Waiting for the browser\u2026")
        self.quit_from_the_tray_menu()
        self.assertEqual(app.wait_exit(10), 0)

    def test_quit_while_a_lookup_waits_for_a_service_that_does_not_answer(self):
        app = self.signed_in()
        self.service.admin("POST", "faults", {"path": "/api/v1/ai/cards", "method": "POST",
                                              "delayMs": 600000})
        self.open_panel()
        focus("Add a word")
        type_text("ephemeral")
        key("Return")
        wait_until(lambda: self.service.requests("POST", "/api/v1/ai/cards"), 20, "the lookup")
        self.quit_from_the_tray_menu()
        self.assertEqual(app.wait_exit(10), 0)


def open_typing_card_at(test, x, y):
    """With nothing selected and the pointer at (x, y): the card for typing, focused."""
    test.close_settings()
    xdotool("mousemove", str(x), str(y))
    key(SHORTCUT_KEYS)
    card = test.card_window()
    wait_for_text("Add a word")
    wait_until(lambda: active_window() == card, 10, "the card to have the focus")
    return card


class ShortcutTest(AppTestCase):
    def assert_the_old_shortcut_still_works(self):
        self.assertEqual(self.home.settings()["shortcut"], "CommandOrControl+Shift+L")
        self.close_settings()
        key(SHORTCUT_KEYS)
        self.card_window()
        wait_for_text("Add a word")

    def test_the_shortcut_opens_the_card_next_to_the_pointer_without_a_selection(self):
        self.start_app()
        self.connect()
        card = open_typing_card_at(self, 700, 500)
        box = geometry(card)
        self.assertLess(abs(box["X"] - 700), 400)
        self.assertLess(abs(box["Y"] - 500), 400)
        screenshot("card-typed-word")
        key("Escape")
        wait_until(lambda: not visible_windows("Tobrin"), 10, "the card to close")

    def test_a_shortcut_held_by_another_client_is_taken_and_the_old_one_stays(self):
        holder = subprocess.Popen(
            ["/usr/bin/python3", "-c", GRAB_SCRIPT], stdout=subprocess.PIPE, text=True)
        try:
            self.assertEqual(holder.stdout.readline().strip(), "grabbed")
            self.start_app()
            self.connect()
            press_change()
            key("ctrl+alt+k")
            wait_for_text("Another app or the system uses that shortcut. Try another.", limit=10)
            key("Escape")
            self.assert_the_old_shortcut_still_works()
        finally:
            holder.terminate()
            holder.wait(timeout=10)


    def test_the_copy_chords_are_taken_and_the_old_one_stays(self):
        self.start_app()
        self.connect()
        for chord in ("ctrl+c", "ctrl+shift+c"):
            press_change()
            key(chord)
            wait_for_text("Another app or the system uses that shortcut. Try another.", limit=10)
            key("Escape")
        self.assert_the_old_shortcut_still_works()


class CardMoveTest(AppTestCase):
    def test_the_card_dragged_by_its_header_grows_from_where_it_was_dropped(self):
        self.start_app()
        self.connect()
        card = open_typing_card_at(self, 700, 500)
        placed = geometry(card)

        # Pressed on the header's title, dragged up and left, dropped. The
        # move starts once the page has seen the press: nudge until it does.
        x, y = placed["X"] + 120, placed["Y"] + 24
        xdotool("mousemove", str(x), str(y))
        xdotool("mousedown", "1")
        nudge = iter(range(1, 1000))

        def follows():
            step = next(nudge)
            xdotool("mousemove", str(x - step), str(y - step))
            return geometry(card)["X"] != placed["X"]
        wait_until(follows, 10, "the card to follow the pointer")
        for step in range(1, 11):
            xdotool("mousemove", str(x - 30 * step), str(y - 25 * step))
        target = (placed["X"] - 300, placed["Y"] - 250)

        def dropped():
            box = geometry(card)
            near = abs(box["X"] - target[0]) <= 2 and abs(box["Y"] - target[1]) <= 2
            return box if near else None
        moved = wait_until(dropped, 10, f"the card at {target}, not {geometry(card)}")
        xdotool("mouseup", "1")
        self.assertEqual(geometry(card), moved)

        # Enter on the empty field adds a note: the page grows, the card
        # keeps its top left corner where it was dropped.
        key("Return")
        wait_for_text("Type a word or a phrase of up to four words.")
        grown = wait_until(lambda: (lambda box: box if box["HEIGHT"] > moved["HEIGHT"] else None)(
            geometry(card)), 10, "the card to grow")
        self.assertEqual((grown["X"], grown["Y"]), (moved["X"], moved["Y"]))
        self.assertEqual(active_window(), card)


def press_change():
    press("Change")
    wait_for_text("Press the new shortcut\u2026", limit=10)


# Another X client holding Control+Alt+K with NumLock on: the keys typed
# with NumLock off still reach the page, and the app's grab of every lock
# variant of the combination fails.
GRAB_SCRIPT = """
import sys, time
from Xlib import X, XK, display, error
d = display.Display()
root = d.screen().root
keycode = d.keysym_to_keycode(XK.string_to_keysym("k"))
failed = error.CatchError(error.BadAccess)
root.grab_key(keycode, X.ControlMask | X.Mod1Mask | X.Mod2Mask, True, X.GrabModeAsync,
              X.GrabModeAsync, onerror=failed)
d.sync()
if failed.get_error():
    sys.exit(1)
print("grabbed", flush=True)
while True:
    time.sleep(1)
"""

if __name__ == "__main__":
    import unittest
    unittest.main()
