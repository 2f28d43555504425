// The clipboard path of a capture: which keystroke a window gets, when the
// selection the window offers without a keystroke is read instead, and what
// is never taken as a selection. The desktop's mechanisms come in through ports::ClipboardDesktop.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/capture/clipboard_copy.h"
#include "core/capture/wait_clock.h"
#include "core/ports/clipboard_desktop.h"

namespace tobrin::capture {

// Terminal emulators take Control+C as an interrupt for the program running
// in them. Which window names are terminals, lower-case, as the platform
// knows them.
struct TerminalList {
  // Terminals that copy with Control+Shift+C.
  std::span<const std::string_view> control_shift_c;
  // Terminals that interrupt on both chords.
  std::span<const std::string_view> no_copy_key;
  // Parts of a name that mark an unknown terminal, which may interrupt on
  // either chord.
  std::span<const std::string_view> name_parts;
};

struct CopyRules {
  TerminalList terminals;
  // Where the platform may not know the focused window, a keystroke would go
  // to whichever window its mechanism still counts as focused: then a
  // capture without a known window posts none.
  bool keystroke_needs_known_window = false;
};

// The keystroke for a window known by `names`, compared without case: a
// terminal without a copy key wins over one with Control+Shift+C, and a
// name that only looks like a terminal's gets none.
ports::CopyKeys copy_keys_for_window(std::span<const std::string> names,
                                     const TerminalList& terminals);

// A password entry's selection may be offered as its mask characters
// (U+25CF, U+2022, U+2217 or '*' repeated); such a text is never what the
// user selected.
bool is_password_mask(std::string_view text);

// The focused window's selection, normalized, or nullopt:
// - without a known focused window where the rules need one, nothing;
// - terminals without a copy keystroke: the selection the window offers
//   without a keystroke, only when it is that window's own (applications keep owning it after the
//   text is deselected) and it is not a password mask;
// - every other window: the copy keystroke and the clipboard, put back
//   afterwards (copy_selection_via_clipboard).
std::optional<std::string> copy_selection(ports::ClipboardDesktop& desktop, const CopyRules& rules,
                                          WaitClock& clock, const ClipboardTimings& timings = {});

}  // namespace tobrin::capture
