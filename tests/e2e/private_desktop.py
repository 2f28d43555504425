"""What a real desktop session of the end-to-end suite stands on: its own
D-Bus session bus (the desktop's services live there, and the program must
meet them there), runtime folder and home, and an unlocked keyring on that
bus. The compositor itself is started by the subclass."""
import os
import shutil
import subprocess
import tempfile

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from tobrin_e2e import end_process, wait_until

# The keyring's throwaway password, as in scripts/with-desktop.
KEYRING_PASSWORD = b"tobrin-test"


class PrivateDesktop:
    desktop = ""  # XDG_CURRENT_DESKTOP

    def __init__(self, config_home=None, keyrings_home=None):
        """`config_home`: the user's configuration folder, shared with the
        program where the desktop's settings (dconf) are read from there;
        `keyrings_home`: the data folder whose keyrings the session's keyring
        starts with."""
        self.base = tempfile.mkdtemp(prefix=f"tobrin-{self.desktop.lower()}-")
        self.runtime = os.path.join(self.base, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.home = os.path.join(self.base, "home")
        self.data_home = os.path.join(self.base, "data")
        self.config_home = config_home or os.path.join(self.base, "config")
        if keyrings_home:
            # A copy: two keyring daemons on one file undo each other's changes.
            shutil.copytree(os.path.join(keyrings_home, "keyrings"),
                            os.path.join(self.data_home, "keyrings"))
        for folder in (self.home, self.data_home, self.config_home):
            os.makedirs(folder, exist_ok=True)
        self.wayland_name = "wayland-tobrin"
        self.display = None
        self.xauthority = None
        self.bus = None
        self.bus_address = None
        self.connection = None
        self.processes = []
        self.logs = []
        self.saved_environ = None

    def session_env(self, **extra):
        """The environment of the desktop's own processes."""
        env = {"PATH": os.environ["PATH"], "HOME": self.home, "XDG_RUNTIME_DIR": self.runtime,
               "XDG_CONFIG_HOME": self.config_home, "XDG_DATA_HOME": self.data_home,
               "XDG_CACHE_HOME": os.path.join(self.base, "cache"),
               "XDG_CURRENT_DESKTOP": self.desktop, "XDG_SESSION_TYPE": "wayland",
               "WAYLAND_DISPLAY": self.wayland_name,
               "LANG": os.environ.get("LANG", "C.UTF-8")}
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        if self.display:
            env["DISPLAY"] = self.display
        if self.xauthority:
            env["XAUTHORITY"] = self.xauthority
        env.update(extra)
        return env

    def start_bus(self):
        """The session bus; the services it starts get the session's
        environment, and the keyring is unlocked on it."""
        bus_log = open(os.path.join(self.base, "bus.log"), "w")
        self.logs.append(bus_log)
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                    env=self.session_env(), stdout=subprocess.PIPE,
                                    stderr=bus_log, text=True)
        self.bus_address = self.bus.stdout.readline().strip()
        if not self.bus_address:
            raise RuntimeError("the session bus did not start")
        self.connection = Gio.DBusConnection.new_for_address_sync(
            self.bus_address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        keyring = self.spawn(["gnome-keyring-daemon", "--foreground", "--unlock",
                              "--components=secrets"], "keyring", stdin=subprocess.PIPE)
        keyring.stdin.write(KEYRING_PASSWORD)
        keyring.stdin.close()
        wait_until(lambda: self.owns("org.freedesktop.secrets"), 15, "the keyring")

    def spawn(self, command, name, env=None, **options):
        """A process of the session, ended with it; its output in a log."""
        log = open(os.path.join(self.base, f"{name}.log"), "w")
        self.logs.append(log)
        process = subprocess.Popen(command, env=env or self.session_env(), stdout=log,
                                   stderr=subprocess.STDOUT, cwd=self.runtime, **options)
        self.processes.append(process)
        return process

    def read_log(self, name):
        with open(os.path.join(self.base, f"{name}.log"), encoding="utf-8",
                  errors="replace") as f:
            return f.read()

    def logs_tail(self, lines=30):
        """The last lines of every log of the session, for a start that
        failed (the session's folder goes with it)."""
        parts = []
        for log in self.logs:
            log.flush()
            try:
                with open(log.name, encoding="utf-8", errors="replace") as f:
                    tail = f.read().splitlines()[-lines:]
            except OSError:
                continue
            parts.append(f"--- {os.path.basename(log.name)}\n" + "\n".join(tail))
        return "\n".join(parts)

    def owns(self, name):
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "NameHasOwner", GLib.Variant("(s)", (name,)))[0]

    def call(self, destination, path, interface, method, args=None):
        """A method call on the session bus; its answer unpacked."""
        answer = self.connection.call_sync(destination, path, interface, method, args, None,
                                           Gio.DBusCallFlags.NO_AUTO_START, 30000, None)
        return answer.unpack() if answer is not None else None

    def env(self, base):
        """`base` as a client of this session: GTK applications speak
        Wayland, the program XWayland, both on the session's bus."""
        env = dict(base)
        env.update({"WAYLAND_DISPLAY": os.path.join(self.runtime, self.wayland_name),
                    "DISPLAY": self.display, "DBUS_SESSION_BUS_ADDRESS": self.bus_address,
                    "XDG_RUNTIME_DIR": self.runtime, "XDG_SESSION_TYPE": "wayland",
                    "XDG_CURRENT_DESKTOP": self.desktop})
        if self.xauthority:
            env["XAUTHORITY"] = self.xauthority
        return env

    def enter(self):
        """Points this process's environment (the suite's X11, AT-SPI and
        keyring helpers) at the session until `leave`."""
        self.saved_environ = dict(os.environ)
        os.environ.clear()
        os.environ.update(self.env(self.saved_environ))

    def leave(self):
        if self.saved_environ is not None:
            os.environ.clear()
            os.environ.update(self.saved_environ)
            self.saved_environ = None

    def stop(self):
        self.leave()
        # Last started, first ended: the compositor's clients before it.
        for process in reversed(self.processes):
            end_process(process)
        if self.connection:
            self.connection.close_sync(None)
            self.connection = None
        end_process(self.bus)
        if self.bus:
            self.bus.stdout.close()
        for log in self.logs:
            log.close()
        self.processes = []
        self.bus = None
        shutil.rmtree(self.base, ignore_errors=True)
