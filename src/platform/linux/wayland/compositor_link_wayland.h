// The program's own connection to the Wayland compositor, for the clipboard
// path: the seat's clipboard and primary selection through data-control, the
// activated window's application through foreign toplevels, and a virtual
// keyboard for the copy keystroke. Separate from GDK's (the program's windows
// are XWayland ones); one event thread reads it and serves the clipboard this
// program restored for as long as the link lives.
#pragma once

#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ports/pasteboard.h"
#include "platform/linux/wayland/copy_chord_wayland.h"
#include "platform/linux/wayland/selection_wayland.h"
#include "platform/linux/wayland/wayland_ptr.h"

namespace tobrin::platform::wayland {

class WaylandConnection;
class DataControlDevice;
class ForeignToplevelManager;
class VirtualKeyboards;

class CompositorLink {
 public:
  // Null without a compositor, or when it offers no data-control or no
  // virtual keyboard (GNOME offers neither). Every wait is bounded by `limit`.
  static std::unique_ptr<CompositorLink> open(std::chrono::milliseconds limit);
  ~CompositorLink();
  CompositorLink(const CompositorLink&) = delete;
  CompositorLink& operator=(const CompositorLink&) = delete;

  // False once the compositor went away: the link is then of no more use.
  bool alive() const;

  // Moves on every new clipboard selection, this program's included.
  std::uint64_t clipboard_changes() const;
  // The MIME types of the current selection; nullopt when it is empty (or,
  // for the primary selection, when the compositor does not share it).
  std::optional<std::vector<std::string>> offered_types(Selection which) const;
  // The current selection's data of `type`; nullopt when the owner sends
  // nothing, more than `max_bytes`, or does not finish before `deadline`.
  std::optional<std::string> receive(Selection which, const std::string& type,
                                     std::chrono::steady_clock::time_point deadline,
                                     std::size_t max_bytes);
  // Takes the clipboard with these (type, data) pairs, served from this
  // program; empty pairs empty the clipboard. The change it makes is
  // counted once the compositor answers: `sync` before looking again.
  void set_clipboard(const std::vector<ports::PasteboardPair>& pairs);

  // Waits (at most `limit`) until the compositor has handled every request
  // sent so far and the event thread every event it sent before its answer.
  bool sync(std::chrono::milliseconds limit);

  // The activated window's application id; nullopt when the compositor does
  // not tell (no foreign toplevels) or no window is activated.
  std::optional<std::string> activated_app_id() const;
  bool names_windows() const { return toplevels_ != nullptr; }

  // Sends the chord through a virtual keyboard made for it alone.
  bool send_chord(const CopyChord& chord);

  explicit CompositorLink(std::unique_ptr<WaylandConnection> connection);

 private:
  friend struct RegistryEvents;

  void on_global(wl_registry* registry, std::uint32_t name, const char* interface,
                 std::uint32_t version);

  // Declared in the order the compositor's objects are made: they go in reverse.
  std::unique_ptr<WaylandConnection> connection_;
  WaylandPtr<wl_registry> registry_;
  WaylandPtr<wl_seat> seat_;
  std::unique_ptr<VirtualKeyboards> keyboards_;
  // Bound from the registry; the device takes it once the seat is known.
  WaylandPtr<zwlr_data_control_manager_v1> data_control_;
  std::unique_ptr<DataControlDevice> device_;
  std::unique_ptr<ForeignToplevelManager> toplevels_;
};

}  // namespace tobrin::platform::wayland
