// The program's own connection to the Wayland compositor (GDK's is
// XWayland's) and the thread that reads it once the link is set up.
#pragma once

#include <wayland-client.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/linux/wayland/wayland_ptr.h"

namespace tobrin::platform::wayland {

class WaylandConnection {
 public:
  // Null without a compositor.
  static std::unique_ptr<WaylandConnection> connect();
  explicit WaylandConnection(WaylandPtr<wl_display> display);
  // Stops the event thread, sends what is left and disconnects.
  ~WaylandConnection();
  WaylandConnection(const WaylandConnection&) = delete;
  WaylandConnection& operator=(const WaylandConnection&) = delete;

  wl_display* display() const { return display_.get(); }

  // Before the event thread runs: dispatches on the calling thread until the
  // compositor has answered every request sent so far, at most `limit`.
  bool roundtrip(std::chrono::milliseconds limit);
  // From here on the event thread dispatches every event.
  bool start_events();
  // Joins the event thread: no listener runs afterwards, so the proxies can go.
  void stop_events();

  // Waits (at most `limit`) until the compositor has handled every request
  // sent so far and the event thread every event it sent before its answer.
  bool sync(std::chrono::milliseconds limit);

  // False once the compositor went away.
  bool alive() const;
  // The compositor went away (or ended the link's data-control device).
  void lose();

  // Sends the requests made so far.
  void flush();

 private:
  struct Answer;
  friend struct ConnectionEvents;

  void answered(Answer* answer);
  void run_events();
  int dispatch_pending();

  WaylandPtr<wl_display> display_;

  // Changed by the event thread, waited for by capture threads.
  mutable std::mutex mutex_;
  std::condition_variable answered_;
  bool alive_ = true;

  // Held by the event thread while it dispatches, and by a capture thread
  // while it sets up a proxy whose events it waits for.
  std::mutex dispatch_;
  int wake_fd_ = -1;
  std::thread events_;
};

}  // namespace tobrin::platform::wayland
