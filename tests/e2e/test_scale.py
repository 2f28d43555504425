"""The card at display scale 2: the program, a GTK editor (GDK_SCALE) and a
Qt editor (QT_SCALE_FACTOR) all drawing at twice the pixels. Where the
selection is comes from the screen itself, the box of the selection's
colour, not from what the application tells the accessibility bus, which
is what the program reads and may misread.
"""
from test_real_apps import (SENTENCE, WORD, RealApp, RunningApp, lookups, word_box,
                            write_documents)
from test_word import GLOSS
from tobrin_e2e import (SHORTCUT_KEYS, AppTestCase, geometry, key, run, screenshot,
                        visible_windows, wait_for_text, wait_until, xdotool)

SCALE = 2
GAP = 12  # points between the selection and the card

EDITORS = [
    (RealApp("mousepad", lambda s: ["mousepad", "--disable-server", f"{s}/reading.txt"],
             "^mousepad$", "Mousepad", "keys", "mousepad|Mousepad",
             env={"GDK_SCALE": str(SCALE)}), "#3584E4"),
    (RealApp("featherpad", lambda s: ["featherpad", "--standalone", f"{s}/reading.txt"],
             "^featherpad$", "FeatherPad", "keys", "featherpad|FeatherPad",
             env={"QT_QPA_PLATFORM": "xcb", "QT_SCALE_FACTOR": str(SCALE)}), "#308CC6"),
]


def box_of_colour(shot, colour):
    """(x, y, width, height) of the pixels of `colour` in the screenshot;
    None when there are none."""
    trimmed = run("convert", shot, "-alpha", "off", "-fill", "#FF00FF", "-opaque", colour,
                  "-fill", "black", "+opaque", "#FF00FF", "-format", "%@", "info:",
                  check=False).stdout.strip()
    size, x, y = trimmed.split("+")
    width, height = (int(v) for v in size.split("x"))
    if width <= 1 or height <= 1:
        return None
    return int(x), int(y), width, height


class DisplayScaleTest(AppTestCase):
    def test_the_card_opens_under_the_word_at_scale_two(self):
        width, height = (int(v) for v in xdotool("getdisplaygeometry").split())
        self.assertGreaterEqual((width, height), (3840, 2160),
                                "a screen at scale 2 (TOBRIN_DESKTOP_SCREEN=3840x2160x24)")
        write_documents(self.scratch)
        self.home.extra_env = {"GDK_SCALE": str(SCALE)}
        self.signed_in()
        for app, highlight in EDITORS:
            with self.subTest(app=app.label):
                running = RunningApp(app, self.scratch)
                try:
                    self.card_under_the_word(running, highlight)
                finally:
                    if visible_windows("Tobrin"):
                        key("Escape")
                    running.stop()
                    self.service.reset()

    def card_under_the_word(self, running, highlight):
        app = running.app
        wait_until(lambda: word_box(app), 60, f"the sentence in {app.label}")
        running.activate()
        # The word alone, character by character: both toolkits move so.
        key("ctrl+Home")
        for _ in range(SENTENCE.index(WORD)):
            key("Right")
        for _ in WORD:
            key("shift+Right")
        shot = f"scale-{app.label}-selected"
        left, top, width, height = wait_until(
            lambda: box_of_colour(screenshot(shot), highlight), 10, "the selection on the screen")
        # The application's own box of the word, in its own unit: Qt places
        # it a few points above the line it paints, at any scale, so the
        # card's top follows that box, and its left edge the painted one.
        reported = word_box(app)
        unit = round(width / reported["WIDTH"])
        xdotool("mousemove", "5", "1075")
        key(SHORTCUT_KEYS)
        card = self.card_window()
        wait_for_text(GLOSS, limit=30)
        [lookup] = lookups(self.service)
        self.assertEqual(lookup["words"], [WORD])
        placed = geometry(card)
        screenshot(f"scale-{app.label}-card")
        # A window at scale 2 moves in whole points, two pixels each, and
        # the toolkits round their boxes to points: an edge on an odd pixel
        # may come out a pixel either way.
        expected = (left, (reported["Y"] + reported["HEIGHT"]) * unit + GAP * SCALE)
        for got, want, what in zip((placed["X"], placed["Y"]), expected, ("left", "top")):
            self.assertIn(want - got, (-1, 0, 1),
                          f"the card's {what} edge {got}, the selection's place {want} "
                          f"(painted {width}x{height}+{left}+{top}, reported {reported} "
                          f"in units of {unit} pixels)")
        key("Escape")
        wait_until(lambda: not visible_windows("Tobrin"), 10, "the card to close")
