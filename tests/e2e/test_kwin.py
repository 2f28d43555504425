"""KDE Plasma's compositor, headless: the shortcut the program registers is
listed by KDE's shortcut service, and invoking it there captures a word
selected in a native Wayland application; Enter adds it."""
import os
import unittest

from desktop_case import DesktopTestCase
from kwin_session import KWIN, KWinSession
from private_desktop import GLib
from test_word import GLOSS, SENTENCE, assert_added_with_its_sentence
from tobrin_e2e import key, wait_for_text, wait_until, xdotool

PORTAL = "/usr/libexec/xdg-desktop-portal"
KDE_PORTAL = "/usr/share/xdg-desktop-portal/portals/kde.portal"
# Ctrl+Shift+L as Qt encodes it in kglobalaccel's key lists.
QT_CTRL_SHIFT_L = 0x04000000 | 0x02000000 | 0x4C


@unittest.skipUnless(KWIN and os.path.exists(PORTAL) and os.path.exists(KDE_PORTAL),
                     "KWin (kwin-wayland) or KDE's portal (xdg-desktop-portal-kde) is not "
                     "installed")
class KWinTest(DesktopTestCase):
    session_class = KWinSession

    def shortcut_in_kde(self, before):
        """(component path, action) of the action KDE's shortcut service
        holds on Ctrl+Shift+L, in a component that came with the program."""
        for path in self.desktop.components() - before:
            [infos] = self.desktop.call("org.kde.kglobalaccel", path,
                                        "org.kde.kglobalaccel.Component", "allShortcutInfos")
            for info in infos:
                if any(QT_CTRL_SHIFT_L in keys(sequence) for sequence in info[6]):
                    return path, info[0]
        return None

    def test_through_the_portal_the_shortcut_kde_lists_captures_and_enter_adds(self):
        # Debian 12's portal and KDE's backend, started by the bus on the
        # program's first call.
        self.assert_the_gesture_works()

    def test_through_kglobalaccel_the_shortcut_kde_lists_captures_and_enter_adds(self):
        self.assert_the_gesture_works(before_start=self.hide_the_portal)

    def hide_the_portal(self):
        """A name that answers nothing holds the portal's place: a Plasma
        whose portal offers no global shortcuts."""
        [owned] = self.desktop.call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                    "org.freedesktop.DBus", "RequestName",
                                    GLib.Variant("(su)", ("org.freedesktop.portal.Desktop", 4)))
        self.assertEqual(owned, 1)

    def assert_the_gesture_works(self, before_start=lambda: None):
        before = self.desktop.components()
        before_start()
        self.launch_signed_in()
        path, action = wait_until(lambda: self.shortcut_in_kde(before), 30,
                                  "Ctrl+Shift+L in KDE's shortcut service")
        self.native_selection(SENTENCE, "ephemeral", "Notes")
        # What KDE does on the keys: the component's action is invoked.
        self.desktop.call("org.kde.kglobalaccel", path, "org.kde.kglobalaccel.Component",
                          "invokeShortcut", GLib.Variant("(s)", (action,)))
        wait_for_text(GLOSS, limit=30)
        wait_for_text("Seen in Notes")
        xdotool("windowactivate", "--sync", self.card_window(), check=False)
        key("Return")
        assert_added_with_its_sentence(self, self.service)


def keys(sequence):
    """The key codes of one of kglobalaccel's key sequences, whichever way
    its version sends them (one code, or a list of up to four)."""
    return sequence if isinstance(sequence, (list, tuple)) else [sequence]
