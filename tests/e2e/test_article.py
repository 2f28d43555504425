"""A page like an article people read, in Firefox ESR and in Chromium with
its accessibility switched on: links inside sentences, a word inside a link,
a sentence over a line break, a heading, a list item, a table cell and
right-to-left text. Each browser starts once; every press is the first on a
freshly loaded page, which selects its own words before anything asks the
browser about it. The card must give the headword, the sentence exactly as
the page shows it, and open under the selection.
"""
import json
import os

from tobrin_e2e import (EN, SHORTCUT_KEYS, AppTestCase, geometry, key, screenshot,
                        visible_windows, wait_for_text, wait_until, xdotool)
from test_real_apps import (RealApp, RunningApp, a11y, chromium_command, firefox_command,
                            lookups)
from test_word import added_words

# The card's place (in points, at scale 1 in pixels): its left edge at the
# selection's, 12 below it.
GAP = 12

FIRST = "The ephemeral glow of the evening faded before we reached the hill."
HEBREW = "השמש שקעה מאחורי ההרים הרחוקים."


class Case:
    """One press: what the page selects (an element, the text where the
    selection starts and the text where it ends), the headword and sentence
    the card must give, and the words whose boxes span the selection on
    the screen (each with a text around it that holds it once)."""

    def __init__(self, label, element, start, end, headword, sentence, boxes, stored=True,
                 focus_link=False):
        self.label = label
        self.element = element
        self.start = start
        self.end = end
        self.headword = headword
        self.sentence = sentence
        self.boxes = boxes
        self.stored = stored  # a notebook takes it (none is in Hebrew): its sentence is checked
        # The element's link has the focus, as after Tab or a press on it:
        # the browser then names the link, not the page, as focused.
        self.focus_link = focus_link


CASES = [
    Case("word beside a link", "first", "ephemeral", "ephemeral", "ephemeral", FIRST,
         [("ephemeral", "ephemeral glow")]),
    Case("word inside a link", "first", "evening", "evening", "evening", FIRST,
         [("evening", "evening")]),
    Case("word inside a focused link", "first", "evening", "evening", "evening", FIRST,
         [("evening", "evening")], focus_link=True),
    Case("selection across a link", "first", "the ", "faded", "the evening faded", FIRST,
         [("the", "of the "), ("faded", "faded before")]),
    Case("sentence over a line break", "second", "mill", "mill", "mill",
         "The river ran slowly past the old mill at dawn.", [("mill", "old mill")]),
    Case("heading", "heading", "harbour", "harbour", "harbour", "Lanterns in the harbour",
         [("harbour", "the harbour")]),
    # Both browsers give the item's bullet as the start of its text.
    Case("list item", "item", "ridge", "ridge", "ridge", "• Bring a warm coat for the ridge.",
         [("ridge", "the ridge")]),
    Case("table cell", "cell", "Tides", "Tides", "Tides", "Tides rise twice a day here.",
         [("Tides", "Tides rise")]),
    Case("right-to-left text", "rtl", "שקעה", "שקעה", "שקעה", HEBREW, [("שקעה", "שקעה ")],
         stored=False),
]

ARTICLE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Article</title></head>
<body style="margin:24px 40px;font:20px sans-serif">
<h2 id="heading">Lanterns in the harbour</h2>
<p id="first">The ephemeral glow of the <a href="#evening">evening</a> faded before we reached the hill.</p>
<p id="second">The river ran slowly<br>past the old mill at dawn.</p>
<ul><li id="item">Bring a warm coat for the ridge.</li></ul>
<table><tr><td id="cell">Tides rise twice a day here.</td><td>Winds turn at noon.</td>
</tr></table>
<p id="rtl" dir="rtl" lang="he">השמש שקעה מאחורי <a href="#hills">ההרים</a> הרחוקים.</p>
<script>
  const CASES = %s;
  const index = Number(location.search.slice(1) || 0);
  // The text node of `element` holding `needle`, and the offset of its
  // start (or end).
  function point(element, needle, end) {
    const walker = document.createTreeWalker(document.getElementById(element),
                                             NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const at = node.data.indexOf(needle);
      if (at >= 0) return [node, end ? at + needle.length : at];
    }
    throw new Error("no " + needle);
  }
  const [element, start, end, focusLink] = CASES[index];
  if (focusLink) document.getElementById(element).querySelector("a").focus();
  const range = document.createRange();
  range.setStart(...point(element, start, false));
  range.setEnd(...point(element, end, true));
  window.getSelection().removeAllRanges();
  window.getSelection().addRange(range);
  // The next case on a fresh page.
  document.addEventListener("keydown", (event) => {
    if (event.key === "n") location.replace("article.html?" + (index + 1));
  });
  document.title = "Article " + index + " selected";
</script>
</body></html>
"""

BROWSERS = [
    RealApp("firefox", lambda s: firefox_command(s, "article.html"), "^firefox-esr$",
            "Firefox ESR", "page", "Firefox", env={"MOZ_CRASHREPORTER_DISABLE": "1"}),
    RealApp("chromium",
            lambda s: chromium_command(s, "--force-renderer-accessibility", page="article.html"),
            "^Chromium$", "Chromium Web Browser", "page", "Chromium"),
]


def write_article(scratch):
    cases = [[c.element, c.start, c.end, c.focus_link] for c in CASES]
    with open(os.path.join(scratch, "article.html"), "w", encoding="utf-8") as out:
        out.write(ARTICLE % json.dumps(cases, ensure_ascii=False))


def box_of(app, word, text):
    answer = a11y("extents", app.atspi_name, word, text)
    if answer.returncode != 0:
        return None
    return [int(v) for v in answer.stdout.split()]


def selection_box(app, case):
    """The box around the selection's first and last words, as the browser
    tells the accessibility bus."""
    boxes = [wait_until(lambda w=w, t=t: box_of(app, w, t), 15, f"the box of {w!r}")
             for w, t in case.boxes]
    left = min(b[0] for b in boxes)
    top = min(b[1] for b in boxes)
    right = max(b[0] + b[2] for b in boxes)
    bottom = max(b[1] + b[3] for b in boxes)
    return left, top, right - left, bottom - top


class ArticleTest(AppTestCase):
    def test_first_press_on_a_fresh_article_page(self):
        write_article(self.scratch)
        self.signed_in()
        only = os.environ.get("TOBRIN_E2E_BROWSERS", "").split(",")
        for app in BROWSERS:
            if only != [""] and app.label not in only:
                continue
            with self.subTest(browser=app.label):
                running = RunningApp(app, self.scratch)
                try:
                    for index, case in enumerate(CASES):
                        with self.subTest(browser=app.label, case=case.label):
                            try:
                                self.press_on_page(running, index, case)
                            finally:
                                # A failed case leaves no card over the next.
                                if visible_windows("Tobrin"):
                                    key("Escape")
                                    wait_until(lambda: not visible_windows("Tobrin"), 10,
                                               "the card to close")
                finally:
                    if visible_windows("Tobrin"):
                        key("Escape")
                    running.stop()

    def press_on_page(self, running, index, case):
        app = running.app
        if index > 0:
            running.activate()
            key("n")
        wait_until(lambda: f"Article {index} selected" in
                   xdotool("getwindowname", running.window, check=False), 60,
                   f"page {index} in {app.label}")
        running.activate()
        self.service.reset()
        xdotool("mousemove", "5", "1075")  # far from the selection
        key(SHORTCUT_KEYS)
        card = self.card_window()
        if case.stored:
            [lookup] = wait_until(lambda: lookups(self.service), 30, "the lookup")
            self.assertEqual(lookup["words"], [case.headword])
            self.assertEqual(lookup.get("hint"), f"Seen in: “{case.sentence}”")
            wait_for_text(f"Seen in {app.seen_in}")
        else:
            # No notebook takes the word, so nothing is looked up: the card
            # shows it.
            wait_for_text(case.headword)
        placed = geometry(card)
        screenshot(f"article-{app.label}-{index}")
        left, top, _, height = selection_box(app, case)
        self.assertEqual((placed["X"], placed["Y"]), (left, top + height + GAP),
                         "the card is not under the selection")
        if not case.stored:
            key("Escape")
            wait_until(lambda: not visible_windows("Tobrin"), 10, "the card to close")
            return
        key("Return")
        wait_until(lambda: added_words(self.service), 15, "the word added")
        wait_until(lambda: not visible_windows("Tobrin"), 10, "the card to close")
        [(notebook, word)] = added_words(self.service)
        self.assertEqual((notebook, word["headword"]), (EN, case.headword))
        examples = [e["sentence"] for m in word["meanings"] for e in m.get("examples", [])]
        self.assertEqual(examples[0], case.sentence)
