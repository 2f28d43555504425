// The clipboard path of a capture: which keystroke a window gets, when the
// primary selection is read instead, and what is never taken as a
// selection. The desktop's mechanisms come in through ports::ClipboardDesktop.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/capture/clipboard_copy.h"
#include "core/capture/wait_clock.h"
#include "core/model/desktop_session.h"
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
  desktop::DisplayServer server = desktop::DisplayServer::x11;
};

// The keystroke for a window known by `names`, compared without case: a
// terminal without a copy key wins over one with Control+Shift+C, and a
// name that only looks like a terminal's gets none.
ports::CopyKeys copy_keys_for_window(std::span<const std::string> names,
                                     const TerminalList& terminals);

// A password entry's selection reaches the primary selection as its mask
// characters (GTK: U+25CF or U+2022); such a text is never what the user
// selected.
bool is_password_mask(std::string_view text);

// The focused window's selection, normalized, or nullopt:
// - in a Wayland session without a known focused window, nothing: a
//   keystroke would go to whichever window the mechanism still counts as
//   focused;
// - terminals without a copy keystroke: the primary selection, only when
//   their own client owns it (applications keep owning it after the text
//   is deselected) and it is not a password mask;
// - every other window: the copy keystroke and the clipboard, put back
//   afterwards (copy_selection_via_clipboard).
std::optional<std::string> copy_selection(ports::ClipboardDesktop& desktop, const CopyRules& rules,
                                          WaitClock& clock, const ClipboardTimings& timings = {});

}  // namespace tobrin::capture
