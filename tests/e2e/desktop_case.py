"""The base of the tests in a real desktop's session: the session started
for each test, the suite's helpers pointed at it, the program and a native
Wayland application started in it."""
import os
import subprocess

from tobrin_e2e import APP_ID, BIN, SELECTION_APP, AppTestCase, end_process, log, wait_until


class DesktopTestCase(AppTestCase):
    session_class = None

    def setUp(self):
        super().setUp()
        try:
            self.start_desktop()
        except BaseException:
            # unittest skips tearDown when setUp fails: the service would stay.
            self.tearDown()
            raise

    def start_desktop(self):
        # Signed in once on the suite's X server; the desktop's keyring starts
        # from a copy of that keyring.
        self.signed_in().stop()
        self.apps.clear()
        # The user's settings folder is the desktop's too: dconf reads it.
        # The compositors now and then fail their own start on a loaded
        # machine (no program of ours runs yet): once more, with the first
        # attempt's logs on stderr.
        for attempt in (1, 2):
            desktop = self.session_class(config_home=self.home.config,
                                         keyrings_home=os.environ["XDG_DATA_HOME"])
            try:
                desktop.start()
                break
            except Exception as failure:
                logs = desktop.logs_tail()
                desktop.stop()
                if attempt == 2:
                    raise AssertionError(f"{failure}\n{logs}") from failure
                log(f"the {desktop.desktop} session did not start ({failure}); "
                    f"once more. Its logs:\n{logs}")
        self.desktop = desktop
        self.addCleanup(self.desktop.stop)
        self.desktop.enter()

    def native_selection(self, text, word, name):
        """The test application on the Wayland display, holding `word`
        selected in `text`."""
        path = os.path.join(self.scratch, "selection.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        start = text.index(word)
        env = dict(os.environ, GDK_BACKEND="wayland")
        # KWin and Mutter offer a client's PRIMARY selection back to it
        # through XWayland's copy; a GTK text view that owned PRIMARY takes
        # that as losing it and drops its selection, before anyone reads it.
        process = subprocess.Popen(
            [SELECTION_APP, "--text-file", path, "--select", f"{start}:{start + len(word)}",
             "--class", name, "--no-primary"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            env=env)
        self.addCleanup(self.end_with_output, process)
        line = process.stdout.readline()
        self.assertTrue(line.startswith("ready"), "the Wayland application did not start")
        return process

    @staticmethod
    def end_with_output(process):
        end_process(process)
        process.stdout.close()

    def launch_signed_in(self):
        """The program in the session, signed in: the desktop's keyring holds
        the session saved on the suite's X server in setUp; ready for
        launches that ask it to capture."""
        app = self.launch()
        wait_until(lambda: self.desktop.owns(APP_ID), 30, "the program on the session's bus")
        return app

    def launch(self, args=(), env=None):
        """The program in the session (its windows on XWayland)."""
        log = os.path.join(os.environ.get("TOBRIN_E2E_ARTIFACTS", self.scratch),
                           f"{self.desktop.desktop.lower()}-{self.id().split('.')[-1]}.log")
        log_file = open(log, "a")
        self.addCleanup(log_file.close)
        app = subprocess.Popen([BIN, *args], env=env or self.home.env(), stdout=log_file,
                               stderr=subprocess.STDOUT)
        self.addCleanup(end_process, app)
        return app
