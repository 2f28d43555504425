/*
 * Gets the focused window's selection by a copy keystroke or, for windows that must get none, from
 * the text they offer. copy_selection opens a session, lets copy_keys_for_window choose the chord
 * from the window's names, then either filters the offered text itself or hands the session's
 * pasteboard and keyboard to copy_selection_via_clipboard.
 */
#include "core/capture/selection_copy.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/text/ascii_case.h"
#include "core/text/captured_text.h"
#include "core/text/utf8.h"

namespace tobrin::capture {
namespace {

bool listed(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool has_part(std::span<const std::string_view> parts, std::string_view name) {
  return std::any_of(parts.begin(), parts.end(), [&](std::string_view part) {
    return name.find(part) != std::string_view::npos;
  });
}

}  // namespace

ports::CopyKeys copy_keys_for_window(std::span<const std::string> names,
                                     const TerminalList& terminals) {
  std::vector<std::string> lowered;
  lowered.reserve(names.size());
  // Only the window's names are lowered, so a TerminalList entry containing an ASCII capital would
  // never match.
  for (const std::string& name : names) {
    lowered.push_back(text::ascii_lowered(name));
  }
  const auto any = [&](auto&& matches) {
    return std::any_of(lowered.begin(), lowered.end(), matches);
  };
  if (any([&](const std::string& n) { return listed(terminals.no_copy_key, n); })) {
    return ports::CopyKeys::none;
  }
  // The exact lists are tried before name_parts, so a listed terminal whose name also contains one
  // of the parts keeps its Control+Shift+C.
  if (any([&](const std::string& n) { return listed(terminals.control_shift_c, n); })) {
    return ports::CopyKeys::control_shift_c;
  }
  // Its selection is still read from what the window offers without a key.
  if (any([&](const std::string& n) { return has_part(terminals.name_parts, n); })) {
    return ports::CopyKeys::none;
  }
  return ports::CopyKeys::control_c;
}

bool is_password_mask(std::string_view text) {
  constexpr std::u32string_view masks = U"\u25CF\u2022\u2217*";
  const text::Decoded first = text::decode_utf8_at(text, 0);
  if (masks.find(first.scalar) == std::u32string_view::npos) {
    return false;
  }
  // Steps by the decoded length because a mask character may take several bytes, three for U+2022.
  // "***" and a lone "*" are masks; "**a" stops at the "a", and two different mask characters
  // together are not a mask either.
  for (std::size_t i = 0; i < text.size();) {
    const text::Decoded d = text::decode_utf8_at(text, i);
    if (d.scalar != first.scalar) {
      return false;
    }
    i += d.length;
  }
  return true;
}

std::optional<std::string> copy_selection(ports::ClipboardDesktop& desktop, const CopyRules& rules,
                                          WaitClock& clock, const ClipboardTimings& timings) {
  const std::unique_ptr<ports::ClipboardSession> session = desktop.open_session();
  if (!session) {
    return std::nullopt;
  }
  const std::optional<ports::FocusedWindow> window = session->focused_window();
  if (!window && rules.keystroke_needs_known_window) {
    return std::nullopt;
  }
  // An unknown window gets this far only when the rules allow it, and is then treated like an
  // ordinary one.
  const ports::CopyKeys keys =
      window ? copy_keys_for_window(window->names, rules.terminals) : ports::CopyKeys::control_c;
  if (keys == ports::CopyKeys::none) {
    if (!session->focused_window_offers_selection()) {
      return std::nullopt;
    }
    const std::optional<std::string> offered = session->offered_selection();
    if (!offered) {
      return std::nullopt;
    }
    // Normalized first, so the mask test sees exactly the text that would be returned; a nullopt
    // skips the test and is returned as it is.
    std::optional<std::string> text = text::normalize_captured_text(*offered);
    if (text && is_password_mask(*text)) {
      return std::nullopt;
    }
    return text;
  }
  ports::Pasteboard& pasteboard = session->pasteboard();
  const std::unique_ptr<ports::CopyKeyboard> keyboard = session->keyboard(keys);
  ClipboardTimings session_timings = timings;
  // The session can lengthen the wait but not shorten it: with 400 ms in timings, 1000 gives 1000
  // and 100 stays 400.
  if (const auto wait = session->copy_wait()) {
    session_timings.change_wait = std::max(timings.change_wait, *wait);
  }
  return copy_selection_via_clipboard(pasteboard, *keyboard, clock, session_timings);
}

}  // namespace tobrin::capture
