"""GNOME Shell, headless: after "Add to GNOME" the keys, typed through
Mutter's remote-desktop interface, run `tobrin --capture` through GNOME's
own custom-shortcut handling; the word selected in a native GTK application
comes with its sentence, on a card in the middle of the main display, dark
as the desktop's style is."""
import os
import subprocess
import unittest

from desktop_case import DesktopTestCase
from gnome_shell_session import GnomeShellSession, available
from test_word import GLOSS, SENTENCE, assert_added_with_its_sentence
from tobrin_e2e import (ARTIFACTS, BIN, SHORTCUT_KEYS, geometry, press, run, visible_windows,
                        wait_for_text, wait_until)

MEDIA_KEYS = "org.gnome.settings-daemon.plugins.media-keys"
INTERFACE = "org.gnome.desktop.interface"
# The pages' dark surface, which the card's body paints.
DARK_SURFACE = "#23241F"


def most_painted_colour(window, name):
    """The colour covering most of the window's pixels, as #RRGGBB."""
    os.makedirs(ARTIFACTS, exist_ok=True)
    shot = os.path.join(ARTIFACTS, f"{name}.png")
    run("import", "-window", window, shot)
    histogram = run("convert", shot, "-alpha", "off", "-format", "%c", "histogram:info:-").stdout
    counted = [(int(line.split(":")[0]), line.split()[2]) for line in histogram.splitlines()
               if line.strip()]
    return max(counted)[1][:7]


@unittest.skipUnless(available(), "GNOME Shell (gnome-shell) or its media keys "
                     "(gnome-settings-daemon) are not installed")
class GnomeShellTest(DesktopTestCase):
    session_class = GnomeShellSession

    def gsettings(self, schema, name, value=None):
        # dconf's database is in the user's configuration folder.
        command = ["gsettings", "get", schema, name] if value is None else [
            "gsettings", "set", schema, name, value]
        return subprocess.run(command, capture_output=True, text=True, timeout=10, check=True,
                              env=self.home.env()).stdout.strip()

    def custom_shortcut(self):
        """GNOME's custom shortcut entries: (name, binding, command) each."""
        listed = self.gsettings(MEDIA_KEYS, "custom-keybindings")
        entries = []
        for path in listed.removeprefix("@as ").strip("[]").split(","):
            path = path.strip().strip("'")
            if path:
                schema = f"{MEDIA_KEYS}.custom-keybinding:{path}"
                entries.append(tuple(self.gsettings(schema, name).strip("'")
                                     for name in ("name", "binding", "command")))
        return entries

    def test_the_keys_added_to_gnome_capture_a_native_selection_with_its_sentence(self):
        # The user chose the dark style in GNOME's settings.
        self.gsettings(INTERFACE, "color-scheme", "prefer-dark")
        self.launch_signed_in()
        # A second launch opens the settings window.
        self.assertEqual(subprocess.run([BIN], env=self.home.env(), timeout=20,
                                        stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL).returncode, 0)
        press("Add to GNOME", limit=30)
        wait_for_text("Remove from GNOME")
        self.assertEqual(self.custom_shortcut(),
                         [("Tobrin: add the selected word", "<Control><Shift>l",
                           f"{os.path.realpath(BIN)} --capture")])
        self.native_selection(SENTENCE, "ephemeral", "Notes")
        self.desktop.press_keys(SHORTCUT_KEYS)
        wait_for_text(GLOSS, limit=30)
        wait_for_text("Seen in Notes")
        # Neither the selection's place nor the pointer is known on Wayland:
        # the card sits in the middle of the 1920 × 1080 display.
        card = self.card_window()
        box = geometry(card)
        self.assertLess(abs(box["X"] + box["WIDTH"] / 2 - 960), 4, box)
        self.assertEqual(most_painted_colour(card, "gnome-shell-card"), DARK_SURFACE)
        press("Add to Tobrin")
        assert_added_with_its_sentence(self, self.service)
        wait_until(lambda: not visible_windows("Tobrin"), 10, "the card to close")
