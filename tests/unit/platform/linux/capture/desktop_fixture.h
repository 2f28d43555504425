// What the desktop capture tests share: a window manager, a paragraph with
// a known selection, and a text file to hand it to the test application.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/text/utf8.h"
#include "tests/support/selection_app/selection_app_process.h"

namespace tobrin::testing {

// 3,000 characters with an emoji near the start (so characters and UTF-16
// units differ) and the selected word in the middle.
struct Paragraph {
  std::string text;
  int start = 0;  // characters
  int end = 0;
  std::string word = "serendipity";

  Paragraph() {
    text = "\U0001F600 ";
    for (int i = 0; text::count_chars(text) < 1500; ++i) {
      text += "Sentence number " + std::to_string(i) + " of the sample. ";
    }
    start = static_cast<int>(text::count_chars(text));
    text += word;
    end = static_cast<int>(text::count_chars(text));
    for (int i = 0; text::count_chars(text) < 3000; ++i) {
      text += " Another line " + std::to_string(i) + " follows.";
    }
  }

  // Characters [from, to) of the text.
  std::string chars(int from, int to) const {
    std::size_t begin = 0;
    for (int i = 0; i < from; ++i) {
      begin += text::decode_utf8_at(text, begin).length;
    }
    std::size_t stop = begin;
    for (int i = from; i < to && stop < text.size(); ++i) {
      stop += text::decode_utf8_at(text, stop).length;
    }
    return text.substr(begin, stop - begin);
  }

  std::string file() const {
    const auto path = std::filesystem::temp_directory_path() /
                      ("tobrin-paragraph-" + std::to_string(::getpid()) + ".txt");
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
};

class DesktopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prepare_xlib();
    shared_window_manager = std::make_unique<WindowManager>();
  }
  static void TearDownTestSuite() { shared_window_manager.reset(); }

  void SetUp() override { ASSERT_TRUE(shared_window_manager->running()) << "no window manager"; }

  inline static std::unique_ptr<WindowManager> shared_window_manager;
  Paragraph paragraph_;
};

}  // namespace tobrin::testing
