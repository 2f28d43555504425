// The program's own connection to the Wayland compositor, for the clipboard
// path: the seat's clipboard and primary selection through data-control, the
// activated window's application through foreign toplevels, and a virtual
// keyboard for the copy keystroke. Separate from GDK's (the program's windows
// are XWayland ones); one event thread reads it and serves the clipboard this
// program restored for as long as the link lives.
#pragma once

#include <wayland-client.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/ports/pasteboard.h"
#include "platform/linux/wayland/copy_chord_wayland.h"

struct zwlr_data_control_manager_v1;
struct zwlr_data_control_device_v1;
struct zwlr_data_control_offer_v1;
struct zwlr_data_control_source_v1;
struct zwp_virtual_keyboard_manager_v1;
struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;

namespace tobrin::platform::wayland {

enum class Selection { clipboard, primary };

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
  bool names_windows() const { return toplevel_manager_ != nullptr; }

  // Sends the chord through a virtual keyboard made for it alone.
  bool send_chord(const CopyChord& chord);

  // Wayland listeners; not for other callers.
  struct Offer;
  struct Source;
  struct Toplevel;
  struct Answer {
    CompositorLink* link = nullptr;
    bool done = false;  // under the link's mutex
  };
  void on_answer(Answer* answer);
  void on_global(wl_registry* registry, std::uint32_t name, const char* interface,
                 std::uint32_t version);
  void on_data_offer(zwlr_data_control_offer_v1* proxy);
  void on_selection(Selection which, zwlr_data_control_offer_v1* offer);
  void on_cancelled(Source* source);
  void on_toplevel(zwlr_foreign_toplevel_handle_v1* handle);
  void on_toplevel_done(Toplevel* toplevel);
  void on_toplevel_closed(Toplevel* toplevel);
  void on_device_finished();

  explicit CompositorLink(wl_display* display);

 private:
  bool roundtrip(std::chrono::milliseconds limit);
  void run_events();
  int dispatch_pending();
  void flush();

  wl_display* display_;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  zwlr_data_control_manager_v1* data_control_ = nullptr;
  std::uint32_t data_control_version_ = 0;
  zwp_virtual_keyboard_manager_v1* keyboards_ = nullptr;
  zwlr_foreign_toplevel_manager_v1* toplevel_manager_ = nullptr;
  zwlr_data_control_device_v1* device_ = nullptr;

  // Everything below is changed by the event thread's listeners and read
  // by capture threads, under `mutex_`.
  mutable std::mutex mutex_;
  std::condition_variable answered_;
  std::map<zwlr_data_control_offer_v1*, std::unique_ptr<Offer>> offers_;
  zwlr_data_control_offer_v1* clipboard_ = nullptr;
  zwlr_data_control_offer_v1* primary_ = nullptr;
  std::uint64_t clipboard_changes_ = 0;
  std::vector<std::unique_ptr<Source>> sources_;
  std::vector<std::unique_ptr<Toplevel>> toplevels_;
  bool alive_ = true;

  // Held by the event thread while it dispatches, and by a capture thread
  // while it sets up a proxy whose events it waits for.
  std::mutex dispatch_;
  int wake_fd_ = -1;
  std::thread events_;
};

}  // namespace tobrin::platform::wayland
