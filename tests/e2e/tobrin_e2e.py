"""Shared pieces of the end-to-end tests: the development service, the app
as a process, AT-SPI and xdotool, the keyring, screenshots.

The tests run inside tests/e2e/run, which starts the X server, the D-Bus
session, the keyring, a window manager and a tray host, and sets
TOBRIN_BIN, TOBRIN_APP_ID, TOBRIN_DEVSERVICE, TOBRIN_SELECTION_APP and
TOBRIN_E2E_ARTIFACTS.
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
BIN = os.environ.get("TOBRIN_BIN", "")
# The program's identifier: a development build's ends in ".Devel".
APP_ID = os.environ.get("TOBRIN_APP_ID", "app.tobrin.desktop.Devel")
RELEASE_ID = "app.tobrin.desktop"
DEVSERVICE = os.environ.get("TOBRIN_DEVSERVICE", "")
SELECTION_APP = os.environ.get("TOBRIN_SELECTION_APP", "")
ARTIFACTS = os.environ.get("TOBRIN_E2E_ARTIFACTS", os.path.join(HERE, "artifacts"))
PORT = 47611
ORIGIN = f"http://127.0.0.1:{PORT}"
SECRET_ATTRIBUTES = ["service", APP_ID, "account", f"session {ORIGIN}"]
SHORTCUT_KEYS = "ctrl+shift+l"
USER_EMAIL = "dev@tobrin.test"
APP_NAME = "tobrin"
EN = "NB0000000000000000000000EN"
RU = "NB0000000000000000000000RU"


def end_process(process, how=signal.SIGTERM):
    """Asks a process the tests started to end; kills it after 10 s."""
    if process and process.poll() is None:
        process.send_signal(how)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def wait_until(check, limit=15.0, what="the condition", every=0.1):
    """Polls `check` until it answers something true; fails after `limit`."""
    end = time.monotonic() + limit
    last = None
    while time.monotonic() < end:
        last = check()
        if last:
            return last
        time.sleep(every)
    raise AssertionError(f"timed out after {limit:.0f} s waiting for {what}")


def run(*args, check=True, timeout=30, env=None):
    return subprocess.run(args, check=check, timeout=timeout, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


# The development service ----------------------------------------------------

class DevService:
    def __init__(self, scratch):
        self.data = os.path.join(scratch, "service.json")
        self.process = None

    def start(self):
        self.process = subprocess.Popen(
            [DEVSERVICE, "--port", str(PORT), "--data", self.data, "--test-controls", "--quiet"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline()
        if "listening" not in line:
            raise RuntimeError("the development service did not start")

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(timeout=10)
        if self.process:
            self.process.stdout.close()
        self.process = None

    def running(self):
        return self.process is not None and self.process.poll() is None

    def admin(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(f"{ORIGIN}/__admin/{path}", data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as answer:
            raw = answer.read()
        return json.loads(raw) if raw else None

    def reset(self):
        self.admin("POST", "reset", {"data": True})
        self.admin("POST", "connect", {"approve": "allow"})
        self.admin("POST", "jobs", {"immediate": True})

    def requests(self, method=None, path_pattern=None):
        items = self.admin("GET", "requests")["items"]
        return [r for r in items
                if (method is None or r["method"] == method)
                and (path_pattern is None or re.fullmatch(path_pattern, r["path"]))]

    def words(self, notebook_id):
        data = self.admin("GET", "data")
        for notebook in data["notebooks"]:
            if notebook["id"] == notebook_id:
                return notebook.get("words", [])
        return []


# The app ---------------------------------------------------------------------

class Home:
    """A user's folders for one test: settings, autostart, the browser."""

    def __init__(self, scratch, name="home"):
        self.root = os.path.join(scratch, name)
        self.config = os.path.join(self.root, "config")
        self.data = os.path.join(self.root, "data")
        self.settings_dir = os.path.join(self.config, APP_ID)
        self.settings_file = os.path.join(self.settings_dir, "settings.json")
        self.autostart_file = os.path.join(self.config, "autostart", APP_ID + ".desktop")
        self.browser_log = os.path.join(self.root, "browser.log")
        self.extra_env = {}  # what this user's session sets beside the folders
        os.makedirs(os.path.join(self.data, "applications"), exist_ok=True)
        os.makedirs(self.config, exist_ok=True)
        # The URL opener finds the test browser as the default web browser.
        with open(os.path.join(self.data, "applications", "e2e-browser.desktop"), "w") as out:
            out.write("[Desktop Entry]\nType=Application\nName=E2E Browser\n"
                      f"Exec={HERE}/browser.py %u\n"
                      "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
        with open(os.path.join(self.config, "mimeapps.list"), "w") as out:
            out.write("[Default Applications]\nx-scheme-handler/http=e2e-browser.desktop\n"
                      "x-scheme-handler/https=e2e-browser.desktop\n")

    def env(self):
        env = dict(os.environ)
        env.update({"XDG_CONFIG_HOME": self.config, "XDG_DATA_HOME": self.data,
                    "BROWSER": f"{HERE}/browser.py", "TOBRIN_E2E_BROWSER_LOG": self.browser_log})
        env.update(self.extra_env)
        return env

    def settings(self):
        with open(self.settings_file, encoding="utf-8") as f:
            return json.load(f)

    def browsed(self):
        try:
            with open(self.browser_log, encoding="utf-8") as f:
                return f.read().split()
        except FileNotFoundError:
            return []


class App:
    def __init__(self, home, log_path):
        self.home = home
        self.log_path = log_path
        self.process = None

    def start(self, *args):
        self.log = open(self.log_path, "a")
        self.process = subprocess.Popen([BIN, *args], env=self.home.env(), stdout=self.log,
                                        stderr=subprocess.STDOUT)
        return self

    def launch_again(self, *args):
        """A second launch; answers its exit status."""
        return subprocess.run([BIN, *args], env=self.home.env(), timeout=20,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode

    def wait_exit(self, limit=15):
        return self.process.wait(timeout=limit)

    def stop(self):
        end_process(self.process)
        if self.process:
            self.log.close()
        self.process = None


# AT-SPI ------------------------------------------------------------------------

def nodes():
    answer = run("/usr/bin/python3", os.path.join(HERE, "a11y.py"), "dump", APP_NAME,
                 check=False)
    if answer.returncode != 0:
        return []
    try:
        return json.loads(answer.stdout)
    except json.JSONDecodeError:
        return []


def page_text():
    """Every name and text of the app's visible windows, one per line."""
    lines = []
    for n in nodes():
        for value in (n["name"], n["text"]):
            if value and value not in lines:
                lines.append(value)
    return "\n".join(lines)


def wait_for_text(wanted, limit=15.0):
    try:
        return wait_until(lambda: wanted in page_text(), limit, f"the text {wanted!r}")
    except AssertionError as failure:
        raise AssertionError(f"{failure}; the windows show:\n{page_text()}") from None


def press(name, limit=10.0):
    """Presses the button (or link, check box) named `name`."""
    def attempt():
        return run("/usr/bin/python3", os.path.join(HERE, "a11y.py"), "press", APP_NAME, name,
                   check=False).returncode == 0
    wait_until(attempt, limit, f"a control named {name!r}")


def focus(name, limit=10.0):
    """Gives the keyboard focus to the control named `name`."""
    def attempt():
        return run("/usr/bin/python3", os.path.join(HERE, "a11y.py"), "focus", APP_NAME, name,
                   check=False).returncode == 0
    wait_until(attempt, limit, f"a control named {name!r} to focus")


# X11 ---------------------------------------------------------------------------

def xdotool(*args, check=True):
    return run("xdotool", *args, check=check).stdout.strip()


def key(*keys):
    xdotool("key", "--clearmodifiers", *keys)


def type_text(text):
    xdotool("type", "--delay", "20", text)


def search_windows(*criteria):
    """The ids `xdotool search` finds. This xdotool ends at an X error when
    a window goes away under its walk of the tree, printing no window at all
    (any program's window, any time): such a walk is done again, so that a
    window that is there is never reported gone."""
    for _ in range(50):
        result = run("xdotool", "search", *criteria, check=False)
        if "X Error" not in result.stderr:
            return result.stdout.split()
    raise AssertionError(f"xdotool search {' '.join(criteria)} failed 50 times: {result.stderr}")


def visible_windows(name_regex):
    ids = []
    for wid in search_windows("--onlyvisible", "--classname", "^tobrin$"):
        title = xdotool("getwindowname", wid, check=False)
        # The tray icon's class is "tobrin"; the windows' is "Tobrin".
        wm_class = run("xprop", "-id", wid, "WM_CLASS", check=False).stdout
        if '"Tobrin"' in wm_class and re.fullmatch(name_regex, title):
            ids.append(wid)
    return ids


def geometry(wid):
    out = xdotool("getwindowgeometry", "--shell", wid)
    values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    return {k: int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT")}


def active_window():
    return xdotool("getactivewindow", check=False)


def tray_icons():
    """The app's icons embedded in the tray host."""
    out = run("xwininfo", "-root", "-tree", check=False).stdout
    return [line for line in out.splitlines() if '("tobrin" "tobrin")' in line]


def tray_icon_center():
    line = wait_until(lambda: (tray_icons() or [None])[0], 15, "the tray icon")
    match = re.search(r"(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)", line)
    width, height, x, y = (int(v) for v in match.groups())
    return x + width // 2, y + height // 2


def close_window(wid):
    """Asks the window to close as its title bar's button would."""
    xdotool("windowactivate", "--sync", wid, check=False)
    key("alt+F4")


def click_at(x, y, button=1):
    xdotool("mousemove", str(x), str(y), "click", str(button))


def screenshot(name):
    os.makedirs(ARTIFACTS, exist_ok=True)
    path = os.path.join(ARTIFACTS, f"{name}.png")
    run("import", "-window", "root", path, check=False)
    return path


# The keyring ------------------------------------------------------------------

def stored_session():
    answer = run("secret-tool", "lookup", *SECRET_ATTRIBUTES, check=False)
    return answer.stdout if answer.returncode == 0 and answer.stdout else None


def clear_stored_session():
    run("secret-tool", "clear", *SECRET_ATTRIBUTES, check=False)


# The test application with a selection ---------------------------------------

class SelectionApp:
    def __init__(self, scratch, text, start, end, wm_class="Notes", accessibility=True):
        path = os.path.join(scratch, "selection.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        env = dict(os.environ)
        if not accessibility:
            env["NO_AT_BRIDGE"] = "1"
        self.process = subprocess.Popen(
            [SELECTION_APP, "--text-file", path, "--select", f"{start}:{end}", "--class",
             wm_class], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env)
        line = self.process.stdout.readline()
        if not line.startswith("ready"):
            raise RuntimeError("the selection application did not start")
        self.window = line.split()[1]

    def focus(self):
        xdotool("windowactivate", "--sync", self.window, check=False)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)
        self.process.stdout.close()


# The base of every test case ----------------------------------------------------

class AppTestCase(unittest.TestCase):
    """A fresh user folder, a fresh service and an empty keyring per test."""

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="tobrin-e2e-")
        self.service = DevService(self.scratch)
        self.service.start()
        self.service.reset()
        clear_stored_session()
        self.home = Home(self.scratch)
        self.apps = []
        self.others = []

    def tearDown(self):
        for app in self.apps:
            app.stop()
        for other in self.others:
            other.stop()
        self.service.stop()
        clear_stored_session()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def start_app(self, home=None, args=()):
        home = home or self.home
        log = os.path.join(ARTIFACTS, f"{self.id().split('.')[-1]}.log")
        os.makedirs(ARTIFACTS, exist_ok=True)
        app = App(home, log).start(*args)
        self.apps.append(app)
        return app

    def settings_window(self, limit=20):
        return wait_until(lambda: (visible_windows("Tobrin Settings") or [None])[0], limit,
                          "the settings window")

    def card_window(self, limit=20):
        return wait_until(lambda: (visible_windows("Tobrin") or [None])[0], limit,
                          "the card or the panel")

    def signed_in(self):
        """The app started, connected and its settings window closed."""
        app = self.start_app()
        self.connect()
        self.close_settings()
        return app

    def close_settings(self):
        close_window(self.settings_window())
        wait_until(lambda: not visible_windows("Tobrin Settings"), 10, "the settings to hide")

    def open_panel(self):
        x, y = tray_icon_center()
        click_at(x, y)
        return self.card_window()

    def connect(self):
        """Signs in through the settings page and the browser."""
        self.settings_window()
        press("Connect to Tobrin", limit=20)
        wait_for_text(USER_EMAIL, limit=30)
        wait_until(stored_session, 10, "the session in the keyring")

    def selection(self, text, word, **options):
        start = text.index(word)
        app = SelectionApp(self.scratch, text, start, start + len(word), **options)
        self.others.append(app)
        return app


def log(message):
    print(message, file=sys.stderr)
