"""`tobrin --capture`, the hook a desktop's own key binding runs: the same
capture a shortcut press starts, handed to the running copy or started with
the program."""
import time

from tobrin_e2e import EN, AppTestCase, visible_windows, wait_for_text
from test_word import GLOSS, SENTENCE, added_words, enter_adds


class CaptureRequestTest(AppTestCase):
    def test_the_running_copy_captures_and_the_launch_exits(self):
        app = self.signed_in()
        selection = self.selection(SENTENCE, "ephemeral", wm_class="Notes")
        selection.focus()
        self.assertEqual(app.launch_again("--capture"), 0)
        self.card_window()
        wait_for_text(GLOSS)
        wait_for_text("Seen in Notes")
        self.assertFalse(visible_windows("Tobrin Settings"))
        enter_adds(self, EN, "ephemeral")
        [(_, word)] = added_words(self.service)
        self.assertEqual(word["headword"], "ephemeral")
        self.assertEqual(word["meanings"][0]["examples"][0]["sentence"], SENTENCE)
        self.assertIsNone(app.process.poll())

    def test_without_a_running_copy_the_program_starts_and_captures(self):
        first = self.signed_in()
        first.stop()
        selection = self.selection(SENTENCE, "ephemeral", wm_class="Notes")
        selection.focus()
        app = self.start_app(args=("--capture",))
        self.card_window()
        wait_for_text(GLOSS)
        wait_for_text("Seen in Notes")
        enter_adds(self, EN, "ephemeral")
        self.assertEqual([w["headword"] for w in self.service.words(EN)], ["ephemeral"])
        self.assertIsNone(app.process.poll())

    def test_a_plain_second_launch_still_only_shows_the_settings(self):
        app = self.signed_in()
        selection = self.selection(SENTENCE, "ephemeral", wm_class="Notes")
        selection.focus()
        self.assertEqual(app.launch_again(), 0)
        self.settings_window()
        time.sleep(2)  # a card would be up by now
        self.assertFalse(visible_windows("Tobrin"))
