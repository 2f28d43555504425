"""A word selected in the applications people read in, from Debian: the
browsers, a word processor, a PDF viewer, editors of three toolkits and two
terminals. Each application starts once, shows the same sentence and has
"ephemeral" selected in it the way its users select a word.
"""
import json
import os
import subprocess
import time
from dataclasses import dataclass, field

from tobrin_e2e import (ARTIFACTS, EN, HERE, SHORTCUT_KEYS, AppTestCase, geometry, key, run,
                        screenshot, search_windows, visible_windows, wait_for_text, wait_until,
                        xdotool)
from test_word import GLOSS, added_words, distance

SENTENCE = "The ephemeral glow of the evening faded before we reached the hill."
WORD = "ephemeral"
PASSWORD = "tobrin-pass-4417"
TYPING = "Type it, then press Enter"
FAR_AWAY = ("5", "1075")


# Documents ----------------------------------------------------------------------

PAGE = f"""<!doctype html>
<html><head><meta charset="utf-8"><title>Reading</title></head>
<body style="margin:60px;font:28px sans-serif">
<p id="sentence">{SENTENCE}</p>
<p><input id="secret" type="password" value="{PASSWORD}"></p>
<script>
  const node = document.getElementById("sentence").firstChild;
  const start = node.data.indexOf("{WORD}");
  const range = document.createRange();
  range.setStart(node, start);
  range.setEnd(node, start + {len(WORD)});
  window.getSelection().removeAllRanges();
  window.getSelection().addRange(range);
  document.title = "Selected";
</script>
</body></html>
"""

FLAT_ODT = f"""<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:body><office:text><text:p>{SENTENCE}</text:p></office:text></office:body>
</office:document>
"""


def pdf_with_line(line):
    """A one-page PDF that shows `line` in Helvetica."""
    escaped = line.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
    stream = f"BT /F1 18 Tf 30 60 Td ({escaped}) Tj ET".encode()
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 700 140] "
        b"/Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream",
    ]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, xref)
    return bytes(out)


def terminal_script(scratch):
    """Prints the sentence, notes any interrupt, ends when told to."""
    path = os.path.join(scratch, "terminal.sh")
    with open(path, "w", encoding="utf-8") as out:
        out.write(f"""trap 'echo interrupted >> {scratch}/interrupts' INT
printf '%s\\n' '{SENTENCE}'
touch {scratch}/terminal-ready
while [ ! -e {scratch}/terminal-stop ]; do sleep 0.2; done
""")
    return path


def write_documents(scratch):
    files = {"page.html": PAGE.encode(), "reading.fodt": FLAT_ODT.encode(),
             "reading.pdf": pdf_with_line(SENTENCE), "reading.txt": (SENTENCE + "\n").encode()}
    for name, data in files.items():
        with open(os.path.join(scratch, name), "wb") as out:
            out.write(data)
    terminal_script(scratch)


# The applications ---------------------------------------------------------------

CHROMIUM_FLAGS = ["--no-sandbox", "--no-first-run", "--no-default-browser-check",
                  "--disable-background-networking", "--disable-component-update",
                  "--disable-sync", "--disable-default-apps", "--password-store=basic",
                  "--disable-features=Translate,MediaRouter", "--window-size=1100,700",
                  "--window-position=100,100"]

FIREFOX_PREFS = {
    "browser.shell.checkDefaultBrowser": False,
    "browser.aboutwelcome.enabled": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "app.update.enabled": False,
    "browser.sessionstore.resume_from_crash": False,
    "signon.rememberSignons": False,
}


def firefox_command(scratch, page="page.html"):
    profile = os.path.join(scratch, "firefox-profile")
    os.makedirs(profile, exist_ok=True)
    with open(os.path.join(profile, "user.js"), "w", encoding="utf-8") as out:
        for name, value in FIREFOX_PREFS.items():
            out.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
    return ["/usr/lib/firefox-esr/firefox-esr", "--no-remote", "--new-instance", "--profile",
            profile, "--width", "1100", "--height", "700", f"file://{scratch}/{page}"]


def chromium_command(scratch, *extra, page="page.html"):
    return (["/usr/bin/chromium", f"--user-data-dir={scratch}/chromium-profile"]
            + CHROMIUM_FLAGS + list(extra) + [f"file://{scratch}/{page}"])


@dataclass
class RealApp:
    """One application of the table and what its users can expect."""
    label: str
    command: object          # scratch folder -> argv
    window_class: str        # xdotool --class pattern of its main window
    seen_in: str             # the name the desktop shows for it
    select: str              # "click": double-click on the word it shows to AT-SPI;
                             # "keys": word by word with the keyboard; "page": the
                             # page selects it; "cells": xterm's cells
    atspi_name: str = ""     # its application name on the accessibility bus
    sentence: bool = True    # the sentence can be read where the word is
    terminal: bool = False
    password: bool = False   # also shows a password input
    env: dict = field(default_factory=dict)


APPS = [
    RealApp("firefox", firefox_command, "^firefox-esr$", "Firefox ESR", "click", "Firefox",
            password=True, env={"MOZ_CRASHREPORTER_DISABLE": "1"}),
    # Chromium shows web content to assistive technology only when asked
    # for on its command line: by default the word comes by copy, alone.
    RealApp("chromium", chromium_command, "^Chromium$", "Chromium Web Browser", "page",
            sentence=False, password=True),
    RealApp("libreoffice-writer",
            lambda s: ["soffice", "--writer", "--norestore", "--nologo", "--nofirststartwizard",
                       f"-env:UserInstallation=file://{s}/libreoffice", f"{s}/reading.fodt"],
            "^libreoffice-writer$", "LibreOffice Writer", "keys", "soffice|LibreOffice.*",
            env={"SAL_USE_VCLPLUGIN": "gtk3"}),
    RealApp("evince", lambda s: ["evince", f"{s}/reading.pdf"], "^evince$", "Document Viewer",
            "click", "evince"),
    RealApp("mousepad", lambda s: ["mousepad", "--disable-server", f"{s}/reading.txt"],
            "^mousepad$", "Mousepad", "click", "mousepad|Mousepad"),
    RealApp("featherpad", lambda s: ["featherpad", "--standalone", f"{s}/reading.txt"],
            "^featherpad$", "FeatherPad", "keys", "featherpad|FeatherPad",
            env={"QT_QPA_PLATFORM": "xcb"}),
    RealApp("gnome-terminal",
            lambda s: ["gnome-terminal", "--wait", "--geometry", "90x8+100+100", "--", "bash",
                       f"{s}/terminal.sh"],
            "^gnome-terminal$", "Terminal", "click", "gnome-terminal-server",
            terminal=True),
    # xterm offers no accessibility at all: the word comes from its
    # selection, without the sentence.
    RealApp("xterm",
            lambda s: ["xterm", "-fn", "fixed", "-b", "2", "-geometry", "90x8+100+100", "-e",
                       "bash", f"{s}/terminal.sh"],
            "^xterm$", "XTerm", "cells", sentence=False, terminal=True),
]


# Helpers ------------------------------------------------------------------------

def a11y(*args):
    return run("/usr/bin/python3", os.path.join(HERE, "a11y.py"), *args, check=False)


def word_box(app):
    """The word's screen rectangle as the application tells AT-SPI."""
    answer = a11y("extents", app.atspi_name, WORD, SENTENCE)
    if answer.returncode != 0:
        return None
    x, y, width, height = (int(v) for v in answer.stdout.split())
    return {"X": x, "Y": y, "WIDTH": width, "HEIGHT": height}


def set_clipboard(text):
    # xclip stays behind to serve the clipboard until another owner takes it.
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text, text=True,
                   check=True, timeout=10, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def clipboard():
    return run("xclip", "-selection", "clipboard", "-o", check=False).stdout


def windows_of_class(pattern):
    return search_windows("--onlyvisible", "--class", pattern)


def lookups(service):
    return [json.loads(r["body"]) for r in service.requests("POST", "/api/v1/ai/cards")]


def client_origin(window):
    """The screen position of a window's inside, below its frame."""
    out = run("xwininfo", "-id", window, check=False).stdout
    values = dict(line.strip().split(":", 1) for line in out.splitlines() if ":" in line)
    return int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"])


def double_click(x, y):
    xdotool("mousemove", str(x), str(y), "click", "--repeat", "2", "--delay", "80", "1")


class RunningApp:
    def __init__(self, app, scratch):
        self.app = app
        self.scratch = scratch
        env = dict(os.environ)
        env.update(app.env)
        for name in ("terminal-ready", "terminal-stop", "interrupts"):
            if os.path.exists(os.path.join(scratch, name)):
                os.remove(os.path.join(scratch, name))
        self.log = open(os.path.join(ARTIFACTS, f"real-{app.label}.log"), "w")
        self.process = subprocess.Popen(app.command(scratch), env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT, cwd=scratch)
        self.window = wait_until(lambda: (windows_of_class(app.window_class) or [None])[-1],
                                 90, f"a window of {app.label}")

    def activate(self):
        xdotool("windowactivate", "--sync", self.window, check=False)

    def stop(self):
        if self.app.terminal:
            open(os.path.join(self.scratch, "terminal-stop"), "w").close()
            # The script ends at its next look and its window closes with it.
            # The next application's start removes the stop file, so a
            # terminal left waiting would stay open, active on the
            # accessibility bus, through every later test.
            try:
                wait_until(lambda: not windows_of_class(self.app.window_class), 15,
                           f"the window of {self.app.label} to close")
            except AssertionError:
                pass
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()


def select_word(running):
    """Selects the word as a user would; answers its rectangle when the
    application tells where it is."""
    app = running.app
    if app.select == "page":
        wait_until(lambda: "Selected" in xdotool("getwindowname", running.window, check=False),
                   60, "the page")
        running.activate()
        return None
    if app.select == "cells":
        wait_until(lambda: os.path.exists(os.path.join(running.scratch, "terminal-ready")), 30,
                   "the terminal's text")
        running.activate()
        # The font "fixed" is 6 x 13 pixels; the word starts in column 4 of
        # the first row, inside a 2-pixel border.
        x, y = client_origin(running.window)
        double_click(x + 2 + 6 * 8, y + 2 + 6)
        return None
    if app.select == "keys":
        wait_until(lambda: word_box(app), 60, f"the sentence in {app.label}")
        running.activate()
        key("ctrl+Home")
        key("ctrl+Right")
        key("ctrl+shift+Right")
        return word_box(app)
    box = wait_until(lambda: word_box(app), 60, f"the sentence in {app.label}")
    running.activate()
    box = word_box(app) or box
    double_click(box["X"] + box["WIDTH"] // 2, box["Y"] + box["HEIGHT"] // 2)
    return box


class RealApplicationsTest(AppTestCase):
    def test_a_word_selected_in_each_application(self):
        write_documents(self.scratch)
        self.signed_in()
        only = os.environ.get("TOBRIN_E2E_REAL_APPS", "").split(",")
        for app in APPS:
            if only != [""] and app.label not in only:
                continue
            with self.subTest(app=app.label):
                running = RunningApp(app, self.scratch)
                try:
                    self.word_in(running)
                    if app.password:
                        self.password_in(running)
                finally:
                    if visible_windows("Tobrin"):
                        key("Escape")
                    running.stop()
                    self.service.reset()

    def word_in(self, running):
        app = running.app
        box = select_word(running)
        screenshot(f"real-{app.label}-selected")
        before = f"on the clipboard before {app.label}"
        set_clipboard(before)
        xdotool("mousemove", *FAR_AWAY)
        key(SHORTCUT_KEYS)
        card = self.card_window()
        wait_for_text(GLOSS, limit=30)
        screenshot(f"real-{app.label}")
        [lookup] = lookups(self.service)
        self.assertEqual(lookup["words"], [WORD])
        if app.sentence:
            self.assertIn(SENTENCE, lookup.get("hint", ""))
            wait_for_text(f"Seen in {app.seen_in}")
        else:
            self.assertNotIn("glow", lookup.get("hint", ""))
        if box is not None:
            self.assertLess(distance(geometry(card), box), 120, "the card is not by the word")
        key("Return")
        wait_until(lambda: added_words(self.service), 15, "the word added")
        wait_until(lambda: not visible_windows("Tobrin"), 10, "the card to close")
        [(notebook, word)] = added_words(self.service)
        self.assertEqual((notebook, word["headword"]), (EN, WORD))
        self.assertEqual(word.get("memo"), f"Seen in {app.seen_in}")
        examples = [e["sentence"] for m in word["meanings"] for e in m.get("examples", [])]
        if app.sentence:
            self.assertEqual(examples[0], SENTENCE)
        else:
            self.assertNotIn(SENTENCE, examples)
        self.assertEqual(clipboard(), before)
        if app.terminal:
            time.sleep(0.5)  # an interrupt reaches the script's trap within this
            self.assertFalse(os.path.exists(os.path.join(self.scratch, "interrupts")),
                             "the terminal was interrupted")

    def password_in(self, running):
        """Tab into the password input (which selects its text) and press."""
        self.service.reset()
        running.activate()
        key("Tab")
        key("ctrl+a")
        key(SHORTCUT_KEYS)
        self.card_window()
        wait_for_text(TYPING)
        screenshot(f"real-{running.app.label}-password")
        key("Escape")
        wait_until(lambda: not visible_windows("Tobrin"), 10, "the card to close")
        self.assertEqual(lookups(self.service), [])
        for request in self.service.requests():
            self.assertNotIn(PASSWORD, json.dumps(request))

    def test_nothing_selected_offers_typing(self):
        write_documents(self.scratch)
        self.signed_in()
        [mousepad] = [app for app in APPS if app.label == "mousepad"]
        editor = RunningApp(mousepad, self.scratch)
        self.others.append(editor)
        wait_until(lambda: word_box(editor.app), 60, "the editor's text")
        editor.activate()
        key("ctrl+End")
        key(SHORTCUT_KEYS)
        self.card_window()
        wait_for_text(TYPING)
        self.assertEqual(lookups(self.service), [])
