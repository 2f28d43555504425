// Reading an X11 selection (CLIPBOARD, PRIMARY) from its owner: the list of
// targets and each target's bytes, incremental transfers included.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tobrin::platform::x11 {

// One target's value as the owner sent it. Format 32 values are kept as
// packed 32-bit words, whatever the size of long.
struct SelectionData {
  Atom type = None;
  int format = 8;
  std::string bytes;
};

class SelectionReader {
 public:
  explicit SelectionReader(Display* display,
                           std::chrono::milliseconds limit = std::chrono::milliseconds(500));
  ~SelectionReader();
  SelectionReader(const SelectionReader&) = delete;
  SelectionReader& operator=(const SelectionReader&) = delete;

  // The owner's TARGETS, or nullopt when it did not answer.
  std::optional<std::vector<Atom>> targets(Atom selection);
  std::optional<SelectionData> convert(Atom selection, Atom target);
  // UTF8_STRING, then STRING (Latin-1) turned into UTF-8.
  std::optional<std::string> text(Atom selection);
  // True once a request found no answer within the limit.
  bool owner_timed_out() const { return timed_out_; }

 private:
  bool wait_for(XEvent& event, Bool (*predicate)(Display*, XEvent*, XPointer), XPointer arg,
                std::chrono::steady_clock::time_point deadline);
  std::optional<SelectionData> read_property(bool incremental_allowed);
  void drop_property_events();

  Display* display_;
  std::chrono::milliseconds limit_;
  Window window_;
  Atom property_;
  Atom incr_;
  bool timed_out_ = false;
};

}  // namespace tobrin::platform::x11
