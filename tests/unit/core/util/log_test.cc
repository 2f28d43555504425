/*
 * Checks how log lines are built, when debug mode is on, and what reaches the log sink.
 * log_failure writes one line per call, while log_debug builds and writes its detail only in debug
 * mode. The tests that write lines install their own sink through CapturedLines, which puts the
 * previous one back.
 */
#include "core/util/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tobrin::util {
namespace {

// The sink holds this object's address, so copying and moving are deleted. Nested instances must
// end in reverse order, since each restores the sink it found.
class CapturedLines {
 public:
  CapturedLines()
      : previous_(set_log_sink([this](std::string_view line) { lines.emplace_back(line); })) {}
  ~CapturedLines() { set_log_sink(previous_); }
  CapturedLines(const CapturedLines&) = delete;
  CapturedLines& operator=(const CapturedLines&) = delete;
  CapturedLines(CapturedLines&&) = delete;
  CapturedLines& operator=(CapturedLines&&) = delete;

  // Must stay declared before previous_, whose initialiser installs the sink: members are built in
  // declaration order, so the vector exists before a line can arrive.
  std::vector<std::string> lines;

 private:
  LogSink previous_;
};

// LF, tab, CR and 0x7F each become one space, while the bytes of é stay. An empty message still
// leaves the space after the colon.
TEST(LogLine, NamesTheAreaAndStaysOneLine) {
  struct Case {
    LogArea area;
    std::string_view what;
    const char* line;
  };
  for (const auto& [area, what, line] : {
           Case{LogArea::keyring, "no Secret Service", "tobrin: keyring: no Secret Service"},
           Case{LogArea::tray, "", "tobrin: tray: "},
           Case{LogArea::shortcut, "two\nlines", "tobrin: shortcut: two lines"},
           Case{LogArea::accessibility, "tab\tand\rreturn\x7f",
                "tobrin: accessibility: tab and return "},
           Case{LogArea::clipboard, "caf\xc3\xa9 stays UTF-8",
                "tobrin: clipboard: caf\xc3\xa9 stays UTF-8"},
           Case{LogArea::service, "answered 503", "tobrin: service: answered 503"},
       }) {
    EXPECT_EQ(log_line(area, what), line);
  }
}

// The text counts, not its number: "0" leaves debug off but "00" turns it on. nullptr is what
// getenv gives for an unset variable.
TEST(DebugRequested, OnlyANonEmptyValueOtherThanZero) {
  struct Case {
    const char* value;
    bool debug;
  };
  for (const auto& [value, debug] : {Case{nullptr, false}, Case{"", false}, Case{"0", false},
                                     Case{"1", true}, Case{"yes", true}, Case{"00", true}}) {
    EXPECT_EQ(debug_requested(value), debug) << (value != nullptr ? value : "(unset)");
  }
}

TEST(LogFailure, WritesOneLinePerFailureToTheSink) {
  CapturedLines captured;
  log_failure(LogArea::keyring, "the session could not be saved");
  log_failure(LogArea::tray, "no tray host");
  EXPECT_EQ(captured.lines,
            (std::vector<std::string>{"tobrin: keyring: the session could not be saved",
                                      "tobrin: tray: no tray host"}));
}

// Registered twice: with TOBRIN_DEBUG=1 and without it.
TEST(LogDebug, DetailIsBuiltAndWrittenOnlyInDebugMode) {
  const bool debug = debug_requested(std::getenv("TOBRIN_DEBUG"));  // NOLINT(concurrency-mt-unsafe)
  EXPECT_EQ(debug_logging(), debug);
  CapturedLines captured;
  bool built = false;
  // The detail comes from a callback, and built records whether it ran at all.
  log_debug(LogArea::service, [&] {
    built = true;
    return std::string("answered 503 with code overloaded");
  });
  EXPECT_EQ(built, debug);
  if (debug) {
    EXPECT_EQ(captured.lines,
              (std::vector<std::string>{"tobrin: service: answered 503 with code overloaded"}));
  } else {
    EXPECT_TRUE(captured.lines.empty());
  }
}

}  // namespace
}  // namespace tobrin::util
