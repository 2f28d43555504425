"""A headless GNOME Shell: Mutter's virtual monitor with XWayland, and
gnome-settings-daemon's media-keys plugin, which runs GNOME's custom
shortcuts when the shell reports their keys."""
import glob
import os
import shutil
import subprocess

from private_desktop import GLib, PrivateDesktop
from tobrin_e2e import wait_until

GNOME_SHELL = shutil.which("gnome-shell")
MEDIA_KEYS = "/usr/libexec/gsd-media-keys"
REMOTE_DESKTOP = "org.gnome.Mutter.RemoteDesktop"
REMOTE_SESSION = REMOTE_DESKTOP + ".Session"
KEYSYMS = {"ctrl": 0xffe3, "shift": 0xffe1, "alt": 0xffe9, "super": 0xffeb, "return": 0xff0d}


def available():
    return GNOME_SHELL is not None and os.access(MEDIA_KEYS, os.X_OK)


class GnomeShellSession(PrivateDesktop):
    desktop = "GNOME"
    remote = None

    def start(self):
        self.start_bus()
        # The shell asks logind on the system bus about the session; with no
        # system bus (a container) it gives up at start. Its own bus stands
        # in: no logind there, and the shell carries on without one.
        shell = self.spawn([GNOME_SHELL, "--headless", "--wayland", "--virtual-monitor",
                            "1920x1080", "--wayland-display", self.wayland_name], "gnome-shell",
                           env=self.session_env(DBUS_SYSTEM_BUS_ADDRESS=self.bus_address))
        wait_until(lambda: self.owns("org.gnome.Shell") or shell.poll() is not None, 60,
                   "GNOME Shell")
        # Mutter names its XWayland display in the lock file it writes with
        # its own process id, and keeps the X authority in the runtime folder.
        authorities = os.path.join(self.runtime, ".mutter-Xwaylandauth.*")
        wait_until(lambda: (self.x_display(shell.pid) and glob.glob(authorities))
                   or shell.poll() is not None, 60, "XWayland")
        if shell.poll() is not None:
            raise RuntimeError(f"GNOME Shell did not start:\n{self.read_log('gnome-shell')}")
        self.display = self.x_display(shell.pid)
        [self.xauthority] = glob.glob(authorities)
        wait_until(lambda: self.x_answers() or shell.poll() is not None, 60,
                   "XWayland to answer")
        if shell.poll() is not None:
            raise RuntimeError(f"GNOME Shell ended:\n{self.read_log('gnome-shell')}")
        self.start_keyboard()
        # The shell ends its start on the overview, where no window has the
        # focus; the user would leave it for the desktop.
        wait_until(lambda: self.overview_active(), 30, "the shell's start on the overview")
        self.call("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Set",
                  GLib.Variant("(ssv)", ("org.gnome.Shell", "OverviewActive",
                                         GLib.Variant("b", False))))
        wait_until(lambda: not self.overview_active(), 10, "the overview to close")
        subprocess.run(["dbus-update-activation-environment", "DISPLAY", "XAUTHORITY"],
                       env=self.session_env(), check=True, timeout=30)
        media_keys = self.spawn([MEDIA_KEYS], "media-keys",
                                env=self.session_env(GDK_BACKEND="wayland"))
        wait_until(lambda: self.owns("org.gnome.SettingsDaemon.MediaKeys")
                   or media_keys.poll() is not None, 30, "GNOME's media keys")
        if media_keys.poll() is not None:
            raise RuntimeError(f"gsd-media-keys ended:\n{self.read_log('media-keys')}")
        return self

    def overview_active(self):
        [active] = self.call("org.gnome.Shell", "/org/gnome/Shell",
                             "org.freedesktop.DBus.Properties", "Get",
                             GLib.Variant("(ss)", ("org.gnome.Shell", "OverviewActive")))
        return active

    def x_answers(self):
        try:
            return subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                  env=self.session_env(), capture_output=True,
                                  timeout=30).returncode == 0
        except subprocess.TimeoutExpired:
            return False

    @staticmethod
    def x_display(pid):
        for lock in glob.glob("/tmp/.X*-lock"):
            try:
                with open(lock, encoding="ascii") as f:
                    if f.read().strip() == str(pid):
                        return ":" + os.path.basename(lock)[2:-len("-lock")]
            except OSError:
                continue
        return None

    def start_keyboard(self):
        """A remote-desktop session, held while the session runs: its
        virtual keyboard is the seat's, without which no application ever
        has the focus."""
        [self.remote] = self.call(REMOTE_DESKTOP, "/org/gnome/Mutter/RemoteDesktop",
                                  REMOTE_DESKTOP, "CreateSession")
        self.call(REMOTE_DESKTOP, self.remote, REMOTE_SESSION, "Start")
        # Mutter adds the keyboard to the seat at its first key.
        self.press_keys("shift")

    def press_keys(self, chord):
        """Presses and releases `chord` ("ctrl+shift+l") as a
        remote-desktop client types."""
        keysyms = [KEYSYMS.get(name) or ord(name) for name in chord.lower().split("+")]
        for keysym, pressed in ([(k, True) for k in keysyms]
                                + [(k, False) for k in reversed(keysyms)]):
            self.call(REMOTE_DESKTOP, self.remote, REMOTE_SESSION, "NotifyKeyboardKeysym",
                      GLib.Variant("(ub)", (keysym, pressed)))
