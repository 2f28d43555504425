"""Service text that carries markup is shown as text: a card whose meaning,
gloss and example hold HTML and a closing script tag, and a notebook whose
title does. Nothing of it runs: an image handler that would open the
settings window never does."""
from tobrin_e2e import (EN, RU, SHORTCUT_KEYS, AppTestCase, key, visible_windows, wait_for_text,
                        wait_until, xdotool)

SENTENCE = "The joy of a summer storm is ephemeral but bright."
# If any of this were parsed as HTML, the handler would open the settings window.
IMAGE = "<img src=x onerror=\"window.__TOBRIN__.invoke('open_settings')\">"
MEANING = "Short-lived " + IMAGE
GLOSS = "</script><script>window.__TOBRIN__.invoke('open_settings')</script>gloss"
EXAMPLE = "<b>bold</b> & <i>ephemeral</i> &amp; text"
TITLE = "<u>" + IMAGE + "English</u>"


class MarkupTest(AppTestCase):
    def test_markup_from_the_service_shows_as_text_in_the_card_and_the_panel(self):
        self.signed_in()
        notebooks = {"items": [
            {"id": EN, "title": TITLE, "targetLang": "en", "isDefault": True},
            {"id": RU, "title": "Русские слова", "targetLang": "ru", "isDefault": False},
        ]}
        self.service.admin("POST", "faults", {"path": "/api/v1/notebooks", "method": "GET",
                                              "times": 100, "status": 200, "body": notebooks})
        card = {"headword": "ephemeral", "pos": "adjective", "level": "C1",
                "meanings": [{"meaning": MEANING, "gloss": GLOSS,
                              "examples": [{"sentence": EXAMPLE}]}],
                "category": "general"}
        self.service.admin("POST", "faults", {
            "path": "/api/v1/ai/cards", "method": "POST", "status": 202,
            "body": {"id": "JOB1", "status": "done", "cards": [card]}})

        selection = self.selection(SENTENCE, "ephemeral")
        selection.focus()
        xdotool("mousemove", "5", "1075")
        key(SHORTCUT_KEYS)
        self.card_window()
        for text in (MEANING, GLOSS, EXAMPLE):
            wait_for_text(text)
        self.assertEqual(visible_windows("Tobrin Settings"), [], "a handler in the card ran")

        key("Return")
        wait_until(lambda: "ephemeral" in [w["headword"] for w in self.service.words(EN)], 15,
                   "the word in the notebook")
        wait_until(lambda: not visible_windows("Tobrin"), 10, "the card to close")

        self.open_panel()
        wait_for_text("ephemeral")
        wait_for_text(TITLE)
        self.assertEqual(visible_windows("Tobrin Settings"), [], "a handler in the panel ran")
