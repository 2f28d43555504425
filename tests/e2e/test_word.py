"""The road of one word: a selection in another application, the shortcut,
the card with the service's meaning, Enter, the word in the notebook and
in the panel's recent list."""
import json
import os
import sys
import time

from tobrin_e2e import (EN, RU, SHORTCUT_KEYS, AppTestCase, active_window, focus, geometry, key,
                        press, screenshot, stored_session, type_text, visible_windows,
                        wait_for_text, wait_until, xdotool)

SENTENCE = "The joy of a summer storm is ephemeral but bright."
GLOSS = "lasting a very short time"


def added_words(service):
    """The word records the app sent, oldest first."""
    words = []
    for r in service.requests("POST", r"/api/v1/notebooks/[^/]+/words"):
        body = json.loads(r["body"])
        for item in body["items"]:
            words.append((r["path"].split("/")[4], item))
    return words


def assert_added_with_its_sentence(case, service):
    """The captured word reached the English notebook with the sentence it
    was selected in and the note naming the test's application."""
    wait_until(lambda: "ephemeral" in [w["headword"] for w in service.words(EN)], 15,
               "the word in the notebook")
    [(notebook, word)] = added_words(service)
    case.assertEqual(notebook, EN)
    case.assertEqual(word["memo"], "Seen in Notes")
    case.assertEqual(word["meanings"][0]["examples"][0]["sentence"], SENTENCE)


def distance(box, other):
    """Pixels between two rectangles (0 when they touch or overlap)."""
    dx = max(other["X"] - (box["X"] + box["WIDTH"]), box["X"] - (other["X"] + other["WIDTH"]), 0)
    dy = max(other["Y"] - (box["Y"] + box["HEIGHT"]), box["Y"] - (other["Y"] + other["HEIGHT"]),
             0)
    return max(dx, dy)


def enter_adds(test, notebook, headword, shot=None, shown_at_least=0.8):
    """Enter on the card: the word reaches the notebook, the card shows its
    done line (the screenshot) and then closes by itself, not at once.

    The test only looks now and then, and on a loaded machine a look can come
    late, so how long the card stayed is bounded from both sides: it fails
    only when the card was surely gone too soon."""
    not_stored_at = time.monotonic()  # nothing is stored before the key
    key("Return")
    end = time.monotonic() + 15
    while True:
        look = time.monotonic()
        if headword in [w["headword"] for w in test.service.words(notebook)]:
            break
        not_stored_at = look
        if look > end:
            raise AssertionError(f"timed out after 15 s waiting for {headword} in {notebook}")
        time.sleep(0.1)
    stored_by = time.monotonic()
    if shot:
        screenshot(shot)
    seen_open_at = None
    while True:
        look = time.monotonic()
        if not visible_windows("Tobrin"):
            break
        seen_open_at = look
        if look > stored_by + 10:
            raise AssertionError("timed out after 10 s waiting for the card to close")
        time.sleep(0.1)
    seen_gone_at = time.monotonic()
    # Stored after not_stored_at and before stored_by.
    at_least = seen_open_at - stored_by if seen_open_at else 0.0
    at_most = seen_gone_at - not_stored_at
    if at_least < shown_at_least:
        test.assertGreater(at_most, shown_at_least, "the card closed too soon")
        print(f"the card stayed between {at_least:.2f} and {at_most:.2f} s: "
              "the looks came too late to tell more", file=sys.stderr)


class WordRoadTest(AppTestCase):
    def press_on_selection(self, text, word, **options):
        selection = self.selection(text, word, **options)
        selection.focus()
        xdotool("mousemove", "5", "1075")  # far from the selection
        key(SHORTCUT_KEYS)
        return selection, self.card_window()

    def test_a_selected_word_is_looked_up_added_and_listed(self):
        app = self.signed_in()
        selection, card = self.press_on_selection(SENTENCE, "ephemeral", wm_class="Notes")
        wait_for_text(GLOSS)
        wait_for_text("Seen in Notes")
        # Next to the selection, not at the pointer, and sized to the card.
        box = geometry(card)
        self.assertLess(distance(box, geometry(selection.window)), 120)
        self.assertLess(box["HEIGHT"], 420)
        self.assertLessEqual(box["Y"] + box["HEIGHT"], 1080)
        screenshot("card")
        enter_adds(self, EN, "ephemeral", "card-added")
        [(notebook, word)] = added_words(self.service)
        self.assertEqual(notebook, EN)
        self.assertEqual(word["headword"], "ephemeral")
        self.assertEqual(word["source"], "ai")
        self.assertEqual(word["memo"], "Seen in Notes")
        self.assertEqual(word["meanings"][0]["examples"][0]["sentence"], SENTENCE)
        self.assertIn(GLOSS, json.dumps(word["meanings"]))
        self.assertEqual([w["headword"] for w in self.service.words(EN)], ["ephemeral"])
        # The focus went back to where the word was selected.
        wait_until(lambda: active_window() == selection.window, 10, "the focus to come back")
        # The panel lists it, in a window the size of its content.
        panel = self.open_panel()
        wait_for_text("ephemeral")
        self.assertLess(geometry(panel)["HEIGHT"], 400)
        wait_for_text("just now")
        screenshot("panel-recent")
        recent = self.home.settings()["recent"]
        self.assertEqual([r["headword"] for r in recent], ["ephemeral"])
        self.assertIsNone(app.process.poll())

    def test_a_russian_word_goes_to_the_russian_notebook(self):
        self.signed_in()
        self.assertIn(self.home.settings()["notebookId"], (None, EN))
        self.press_on_selection("Это новое слово в тексте.", "слово")
        wait_for_text("Русские слова")
        # The done line names the notebook and stays longer.
        enter_adds(self, RU, "слово", "card-added-moved", shown_at_least=1.8)
        [(notebook, word)] = added_words(self.service)
        self.assertEqual((notebook, word["headword"]), (RU, "слово"))
        lookups = [json.loads(r["body"]) for r in self.service.requests("POST", "/api/v1/ai/cards")]
        self.assertEqual([l["notebookId"] for l in lookups], [RU])

    def test_offline_the_card_says_so_and_nothing_is_lost(self):
        self.signed_in()
        before = self.home.settings()
        self.service.stop()
        self.press_on_selection(SENTENCE, "ephemeral")
        wait_for_text("You seem to be offline. The word can still be added and filled in later.")
        key("Return")
        wait_for_text("You seem to be offline. Try again in a moment.")
        screenshot("card-offline")
        self.assertEqual(self.home.settings(), before)
        # The failure left a trace on stderr, without the word or its sentence.
        with open(self.apps[-1].log_path, encoding="utf-8") as log:
            output = log.read()
        self.assertIn("tobrin: service: no answer (offline)", output)
        for private in ["ephemeral", SENTENCE]:
            self.assertNotIn(private, output)

    def test_an_expired_access_token_is_renewed_once_without_a_visible_failure(self):
        self.signed_in()
        self.service.admin("POST", "tokens/expire")
        self.service.admin("DELETE", "requests")
        self.press_on_selection(SENTENCE, "ephemeral")
        wait_for_text(GLOSS)
        enter_adds(self, EN, "ephemeral")
        self.assertEqual(len(self.service.requests("POST", "/api/v1/auth/refresh")), 1)

    def test_the_card_hides_when_another_window_takes_the_focus(self):
        self.signed_in()
        selection, card = self.press_on_selection(SENTENCE, "ephemeral")
        wait_for_text(GLOSS)
        selection.focus()
        wait_until(lambda: not visible_windows("Tobrin"), 10, "the card to hide")
        self.assertEqual(added_words(self.service), [])

    def test_a_revoked_session_brings_back_the_connect_views(self):
        self.signed_in()
        self.service.admin("POST", "sessions/revoke")
        self.service.admin("POST", "tokens/expire")
        self.press_on_selection(SENTENCE, "ephemeral")
        wait_for_text("Connect this app to your Tobrin account to add words.")
        key("Escape")
        wait_until(lambda: not visible_windows("Tobrin"), 10, "the card to close")
        self.open_panel()
        wait_for_text("Connect to Tobrin")

    def test_a_word_typed_in_the_panel(self):
        self.signed_in()
        self.open_panel()
        focus("Add a word")
        type_text("ephemeral")
        key("Return")
        wait_for_text(GLOSS)
        enter_adds(self, EN, "ephemeral")
        [(_, word)] = added_words(self.service)
        self.assertEqual(word["headword"], "ephemeral")
        self.assertNotIn("memo", word)

    def test_a_five_word_selection_asks_for_the_word(self):
        self.signed_in()
        text = "Her smile was ephemeral and warm today."
        selection = self.selection(text, "smile was ephemeral and warm")
        selection.focus()
        key(SHORTCUT_KEYS)
        self.card_window()
        wait_for_text("That is more than a word. Choose up to four in a row.")
        screenshot("card-picker")
        press("ephemeral")
        press("Look it up")
        wait_for_text(GLOSS)

    def test_a_new_shortcut_recorded_in_the_settings_replaces_the_old(self):
        self.start_app()
        self.connect()
        press("Change")
        wait_for_text("Press the new shortcut\u2026")
        key("ctrl+alt+j")
        wait_until(lambda: self.home.settings()["shortcut"] == "CommandOrControl+Alt+J", 10,
                   "the new shortcut saved")
        wait_for_text("Select a word in any app and press Ctrl+Alt+J.")
        self.close_settings()
        key(SHORTCUT_KEYS)
        time.sleep(1.5)
        self.assertEqual(visible_windows("Tobrin"), [])
        key("ctrl+alt+j")
        self.card_window()
        wait_for_text("Add a word")


class SignOutTest(AppTestCase):
    def test_sign_out_forgets_the_session_and_only_this_users_words(self):
        other = {"id": "RW00000000000000000000OTHR", "headword": "kept",
                 "notebookId": "NB0000000000000000000000XX", "userId": "someone-else",
                 "addedAt": 1764583200000}
        os.makedirs(self.home.settings_dir, exist_ok=True)
        with open(self.home.settings_file, "w", encoding="utf-8") as f:
            json.dump({"deviceId": "5f0b6b8e-4b7e-4c39-9d0a-2d9a4f3b1c11",
                       "shortcut": "CommandOrControl+Shift+L", "startOnLogin": False,
                       "notebookId": None, "recent": [other]}, f)
        self.start_app()
        self.connect()
        self.close_settings()
        selection = self.selection(SENTENCE, "ephemeral")
        selection.focus()
        key(SHORTCUT_KEYS)
        wait_for_text(GLOSS)
        enter_adds(self, EN, "ephemeral")
        wait_until(lambda: len(self.home.settings()["recent"]) == 2, 10, "two recent words")
        self.assertIsNotNone(stored_session())
        self.assertEqual(self.apps[0].launch_again(), 0)
        self.settings_window()
        press("Sign out")
        wait_for_text("Sign out of Tobrin on this computer?")
        press("Sign out")
        wait_for_text("Connect to Tobrin")
        self.assertIsNone(stored_session())
        self.assertEqual(self.home.settings()["recent"], [other])
        self.assertEqual(len(self.service.requests("POST", "/api/v1/auth/logout")), 1)
