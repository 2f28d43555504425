"""A headless sway session with XWayland beside the suite's X server: the
Wayland desktop the program meets on GNOME, KDE and wlroots, in the form
Debian ships."""
import glob
import json
import os
import pwd
import shutil
import subprocess
import tempfile

from tobrin_e2e import end_process, wait_until

KEYBOARD = os.environ.get("TOBRIN_WAYLAND_KEYBOARD", "")
# sway refuses to run as root; the suite's CI runs as root.
NOBODY = 65534


class SwaySession:
    def __init__(self):
        self.base = tempfile.mkdtemp(prefix="tobrin-sway-")
        os.chmod(self.base, 0o755)
        self.runtime = os.path.join(self.base, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.env_file = os.path.join(self.runtime, "session-env")
        self.config = os.path.join(self.base, "sway.config")
        self.log_path = os.path.join(self.base, "sway.log")
        self.process = None
        self.keyboard = None
        self.display = None
        self.wayland_display = None

    def start(self):
        as_root = os.geteuid() == 0
        # XWayland lets this suite's user in; the compositor's own children
        # tell where the displays are.
        with open(self.config, "w", encoding="utf-8") as out:
            out.write("xwayland force\n"
                      "output HEADLESS-1 resolution 1920x1080\n"
                      f"exec sh -c 'xhost +si:localuser:{pwd.getpwuid(os.geteuid()).pw_name}"
                      " >/dev/null; echo \"$DISPLAY $WAYLAND_DISPLAY\" >"
                      f" {self.env_file}.part && mv {self.env_file}.part {self.env_file}'\n")
        os.chmod(self.config, 0o644)
        command = ["sway", "-c", self.config]
        if as_root:
            os.chown(self.runtime, NOBODY, NOBODY)
            command = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups",
                       *command]
        env = {"PATH": os.environ["PATH"], "HOME": self.runtime, "XDG_RUNTIME_DIR": self.runtime,
               "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
               "WLR_RENDERER": "pixman"}
        self.log = open(self.log_path, "w")
        # XWayland may leave a core file where it runs: in the scratch folder.
        self.process = subprocess.Popen(command, env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT, cwd=self.runtime)
        wait_until(lambda: os.path.exists(self.env_file) or self.process.poll() is not None, 20,
                   "sway and XWayland")
        if not os.path.exists(self.env_file):
            raise RuntimeError(f"sway did not start:\n{self.read_log()}")
        with open(self.env_file, encoding="utf-8") as f:
            self.display, name = f.read().split()
        self.wayland_display = os.path.join(self.runtime, name)
        # Without a keyboard on the seat no application ever has the focus.
        self.keyboard = subprocess.Popen([KEYBOARD], env=self.env(os.environ),
                                         stdout=subprocess.PIPE, text=True)
        if self.keyboard.stdout.readline().strip() != "ready":
            raise RuntimeError("no keyboard in the Wayland session")
        return self

    def msg(self, *args):
        """swaymsg with `args`; its answer, or None when sway did not take it."""
        sockets = glob.glob(os.path.join(self.runtime, "sway-ipc.*.sock"))
        if not sockets:
            return None
        answer = subprocess.run(["swaymsg", "-s", sockets[0], *args], capture_output=True,
                                text=True, timeout=10)
        return answer.stdout if answer.returncode == 0 else None

    def close(self, criteria):
        """Asks the windows matching sway's `criteria` to close, as a user
        would (an X11 window gets WM_DELETE_WINDOW)."""
        return self.msg(f"{criteria} kill") is not None

    def focused_app_id(self):
        """The app id of the window sway gives the keyboard, or None."""
        tree = self.msg("-t", "get_tree", "--raw")
        if tree is None:
            return None

        def focused(node):
            if node.get("focused"):
                return node.get("app_id")
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                found = focused(child)
                if found:
                    return found
            return None
        return focused(json.loads(tree))

    def read_log(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def env(self, base):
        """`base` as a client of this session: GTK applications speak
        Wayland, the program itself XWayland."""
        env = dict(base)
        env.update({"WAYLAND_DISPLAY": self.wayland_display, "DISPLAY": self.display,
                    "XDG_SESSION_TYPE": "wayland", "XDG_CURRENT_DESKTOP": "sway"})
        return env

    def stop(self):
        if self.keyboard:
            self.keyboard.terminate()
            self.keyboard.wait(timeout=10)
            self.keyboard.stdout.close()
            self.keyboard = None
        end_process(self.process)
        if self.process:
            self.log.close()
        self.process = None
        shutil.rmtree(self.base, ignore_errors=True)
