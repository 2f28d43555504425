"""The other ways a word reaches the card: the clipboard fallback for an
application without accessibility, and text handed in on the session bus."""
import json
import os

from tobrin_e2e import APP_ID, EN, SHORTCUT_KEYS, AppTestCase, key, run, stored_session, wait_for_text
from test_word import GLOSS, SENTENCE, added_words, enter_adds


class CaptureTest(AppTestCase):
    def test_an_application_without_accessibility_is_read_through_the_clipboard(self):
        self.signed_in()
        selection = self.selection(SENTENCE, "ephemeral", wm_class="Plain",
                                   accessibility=False)
        selection.focus()
        key(SHORTCUT_KEYS)
        self.card_window()
        wait_for_text(GLOSS)
        # No sentence comes with a copied selection; the application's name does.
        enter_adds(self, EN, "ephemeral")
        [(_, word)] = added_words(self.service)
        self.assertEqual(word["memo"], "Seen in Plain")
        self.assertNotIn(SENTENCE, json.dumps(word))

    def test_text_handed_in_on_the_session_bus_opens_the_card(self):
        self.signed_in()
        answer = run("gdbus", "call", "--session", "--dest", APP_ID,
                     "--object-path", "/app/tobrin/desktop", "--method",
                     "app.tobrin.desktop.Services.AddToTobrin", "  ephemeral  ")
        self.assertEqual(answer.returncode, 0)
        self.card_window()
        wait_for_text(GLOSS)
        enter_adds(self, EN, "ephemeral")
        [(_, word)] = added_words(self.service)
        self.assertEqual(word["headword"], "ephemeral")

    def test_the_session_lives_only_in_the_keyring(self):
        self.start_app()
        self.connect()
        saved = json.loads(stored_session())
        token = saved["refreshToken"]
        self.assertTrue(token)
        # No file of the user's holds the token.
        for folder in (self.home.root, os.environ.get("HOME", "")):
            found = run("grep", "-rlF", "--", token, folder, check=False)
            self.assertEqual(found.stdout, "", f"the refresh token is in {found.stdout}")
