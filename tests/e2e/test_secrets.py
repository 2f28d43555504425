"""Secrets stay secret: after a whole run (connect in the browser, a word
looked up and added, an expired token renewed, the app ended) no token,
verifier, code or state is found in the app's output, its files, the
autostart entry or the service's log. The keyring item holds the refresh
token, and nothing else does."""
import json
import os
import signal
import subprocess
import urllib.parse

from tobrin_e2e import (DEVSERVICE, EN, PORT, SHORTCUT_KEYS, AppTestCase, DevService, Home, key,
                        stored_session, visible_windows, wait_for_text, wait_until, xdotool)

SENTENCE = "The joy of a summer storm is ephemeral but bright."


class LoggedService(DevService):
    """The development service with its request log kept in a file."""

    def __init__(self, scratch):
        super().__init__(scratch)
        self.log_path = os.path.join(scratch, "service.log")

    def start(self):
        self.log_file = open(self.log_path, "w")
        self.process = subprocess.Popen(
            [DEVSERVICE, "--port", str(PORT), "--data", self.data, "--test-controls"],
            stdout=subprocess.PIPE, stderr=self.log_file, text=True)
        line = self.process.stdout.readline()
        if "listening" not in line:
            raise RuntimeError("the development service did not start")

    def stop(self):
        super().stop()
        if getattr(self, "log_file", None):
            self.log_file.close()
            self.log_file = None


class ContainedHome(Home):
    """A home whose caches, state and temporary files stay inside it too, so
    every file the app writes can be searched."""

    def env(self):
        env = super().env()
        for name, folder in (("XDG_CACHE_HOME", "cache"), ("XDG_STATE_HOME", "state"),
                             ("TMPDIR", "tmp")):
            path = os.path.join(self.root, folder)
            os.makedirs(path, exist_ok=True)
            env[name] = path
        return env


def query_of(target):
    return dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(target).query))


class SecretsTest(AppTestCase):
    def setUp(self):
        super().setUp()
        self.service.stop()
        self.service = LoggedService(self.scratch)
        self.service.start()
        self.service.reset()
        self.home = ContainedHome(self.scratch)

    def secrets(self):
        """Every secret of the run, by kind, read from the service's side."""
        found = {"refresh token": set(), "access token": set(), "verifier": set(), "code": set(),
                 "state": set()}
        for r in self.service.requests():
            if r["path"] == "/connect-desktop" and r["method"] == "GET":
                found["state"].add(query_of(r["target"]).get("state", ""))
            if r["path"] == "/api/v1/auth/desktop/token":
                body = json.loads(r["body"])
                found["code"].add(body["code"])
                found["verifier"].add(body["codeVerifier"])
            if r["path"] == "/api/v1/auth/refresh":
                found["refresh token"].add(json.loads(r["body"])["refreshToken"])
            authorization = r["headers"].get("authorization", "")
            if authorization.lower().startswith("bearer "):
                found["access token"].add(authorization[7:])
        saved = json.loads(stored_session())
        found["refresh token"].add(saved["refreshToken"])
        return {kind: {s for s in values if s} for kind, values in found.items()}

    def places(self, app_log):
        """(name, path) of everything to search."""
        places = [("the app's output", app_log), ("the service's log", self.service.log_path)]
        browser_log = os.path.abspath(self.home.browser_log)
        for folder, _, files in os.walk(self.home.root):
            for name in files:
                path = os.path.join(folder, name)
                if os.path.abspath(path) == browser_log:
                    continue  # the test browser's own record of the addresses it opened
                if os.path.isfile(path) and not os.path.islink(path):
                    places.append((os.path.relpath(path, self.home.root), path))
        return places

    def test_no_secret_is_found_outside_the_keyring(self):
        app = self.start_app()
        self.connect()
        self.close_settings()

        selection = self.selection(SENTENCE, "ephemeral")
        selection.focus()
        xdotool("mousemove", "5", "1075")
        key(SHORTCUT_KEYS)
        self.card_window()
        wait_for_text("lasting a very short time")
        key("Return")
        wait_until(lambda: "ephemeral" in [w["headword"] for w in self.service.words(EN)], 15,
                   "the word in the notebook")
        wait_until(lambda: not visible_windows("Tobrin"), 10, "the card to close")

        # A renewal: the service forgets its access tokens, the panel asks again.
        self.service.admin("POST", "tokens/expire")
        self.open_panel()
        wait_for_text("ephemeral")
        wait_until(lambda: self.service.requests("POST", "/api/v1/auth/refresh"), 15,
                   "a refresh")

        saved_before_exit = stored_session()
        app.process.send_signal(signal.SIGTERM)
        app.wait_exit()
        app.stop()

        secrets = self.secrets()
        for kind in ("verifier", "code", "state"):
            self.assertEqual(len(secrets[kind]), 1, f"one {kind} in the run")
        self.assertGreaterEqual(len(secrets["refresh token"]), 2, "the first and the renewed one")
        self.assertGreaterEqual(len(secrets["access token"]), 2, "the first and the renewed one")
        # The autostart entry lies in the home and is searched with it when
        # the build writes one (a development build does not).
        self.assertTrue(os.path.isfile(self.home.settings_file), "the settings file")

        places = self.places(app.log_path)
        leaks = []
        for name, path in places:
            with open(path, "rb") as f:
                data = f.read()
            for kind, values in secrets.items():
                if any(value.encode() in data for value in values):
                    leaks.append(f"{kind} in {name}")  # never the value itself
        self.assertEqual(leaks, [], f"searched {len(places)} places")

        # The keyring item holds the newest refresh token.
        saved = json.loads(saved_before_exit)
        latest = saved["refreshToken"]
        self.assertIn(latest, secrets["refresh token"])
        self.assertEqual(sorted(saved), ["refreshToken", "user"])
