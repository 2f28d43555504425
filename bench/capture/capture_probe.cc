// What the accessibility reader finds in the active window, once, printed as
// one line: for trying the reader by hand against a real application.
//
//   scripts/with-desktop build/bench/capture/capture_probe [delay_seconds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/capture/accessibility_reading.h"
#include "platform/linux/capture/atspi_reader.h"

int main(int argc, char** argv) {
  const int delay = argc > 1 ? std::atoi(argv[1]) : 0;  // NOLINT
  tobrin::platform::AtspiAccessibilityReader reader;
  std::this_thread::sleep_for(std::chrono::seconds(delay));
  const auto start = std::chrono::steady_clock::now();
  const tobrin::ports::AccessibilityReading reading =
      tobrin::capture::read_selection(reader.desktop());
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  if (reading.password_field) {
    std::printf("password field (%.1f ms)\n", took.count());
    return 0;
  }
  if (!reading.selection) {
    std::printf("nothing (%.1f ms)\n", took.count());
    return 0;
  }
  const auto& s = *reading.selection;
  std::printf("text [%s] (%.1f ms)\n", s.text.c_str(), took.count());
  std::printf("context [%s]\n", s.context ? s.context->c_str() : "(none)");
  if (s.bounds) {
    std::printf("bounds %.0f %.0f %.0f %.0f\n", s.bounds->x, s.bounds->y, s.bounds->width,
                s.bounds->height);
  } else {
    std::printf("bounds (none)\n");
  }
  return 0;
}
