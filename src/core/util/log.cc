/*
 * Builds one line per message and writes it, under a single mutex, to the installed sink or else
 * to standard error. Failures are written unconditionally, while detail lines first pass a switch
 * taken from the environment. Lines are formatted before the mutex is taken.
 */
#include "core/util/log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace tobrin::util {
namespace {

std::mutex& sink_mutex() {
  // A function-local static is built at first use, so logging also works during another file's
  // static initialization.
  static std::mutex mutex;
  return mutex;
}

LogSink& sink() {
  static LogSink installed;
  return installed;
}

void write(const std::string& line) {
  const std::scoped_lock lock(sink_mutex());
  if (sink()) {
    // The sink runs with the mutex held, so it must not log or call set_log_sink itself: the mutex
    // is not recursive and the thread would deadlock.
    sink()(line);
    return;
  }
  // One write per line, so lines of two threads never interleave.
  const std::string out = line + "\n";
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::string_view log_area_name(LogArea area) {
  switch (area) {
    case LogArea::keyring:
      return "keyring";
    case LogArea::tray:
      return "tray";
    case LogArea::shortcut:
      return "shortcut";
    case LogArea::accessibility:
      return "accessibility";
    case LogArea::clipboard:
      return "clipboard";
    case LogArea::service:
      return "service";
  }
  return "unknown";
}

std::string log_line(LogArea area, std::string_view what) {
  std::string line = "tobrin: ";
  line += log_area_name(area);
  line += ": ";
  for (const char c : what) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass unchanged, which keeps multi-byte UTF-8 sequences whole.
    line += (byte < 0x20 || byte == 0x7f) ? ' ' : c;
  }
  return line;
}

bool debug_requested(const char* value) {
  return value != nullptr && value[0] != '\0' && std::string_view(value) != "0";
}

bool debug_logging() {
  // Read once, before threads depend on it.
  static const bool enabled =
      debug_requested(std::getenv("TOBRIN_DEBUG"));  // NOLINT(concurrency-mt-unsafe)
  return enabled;
}

void log_failure(LogArea area, std::string_view what) {
  write(log_line(area, what));
}

void log_debug(LogArea area, const std::function<std::string()>& what) {
  if (debug_logging()) {
    write(log_line(area, what()));
  }
}

LogSink set_log_sink(LogSink replacement) {
  const std::scoped_lock lock(sink_mutex());
  return std::exchange(sink(), std::move(replacement));
}

}  // namespace tobrin::util
