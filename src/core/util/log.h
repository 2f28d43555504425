// Failures leave one line on standard error (the journal keeps it for a
// desktop session); TOBRIN_DEBUG=1 adds detail lines. Callers pass fixed
// sentences, kinds, status codes or a library's error message: never a
// word, a sentence the user selected, a token or other user content.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tobrin::util {

// What failed, the second word of the line.
enum class LogArea { keyring, tray, shortcut, accessibility, clipboard, service };

std::string_view log_area_name(LogArea area);

// "tobrin: <area>: <what>", with control characters in `what` turned into
// spaces so that it stays one line.
std::string log_line(LogArea area, std::string_view what);

// Whether a TOBRIN_DEBUG value asks for the detail lines: set, not empty
// and not "0".
bool debug_requested(const char* value);

// TOBRIN_DEBUG as read at the first call.
bool debug_logging();

// One line per failure.
void log_failure(LogArea area, std::string_view what);

// A detail line, written only in debug mode. `what` is built only then.
void log_debug(LogArea area, const std::function<std::string()>& what);

// Tests: where the lines go instead of standard error; an empty function
// restores standard error. Returns the sink it replaced.
using LogSink = std::function<void(std::string_view line)>;
LogSink set_log_sink(LogSink replacement);

}  // namespace tobrin::util
