// Owns the X11 CLIPBOARD on behalf of the program and serves a fixed set of
// targets from its own thread and connection until another client takes
// the selection. Used to put the user's clipboard back after a simulated
// copy; values larger than one request travel incrementally (INCR). When it
// ends while still the owner, it asks the clipboard manager to keep the
// content, as GTK applications do at exit; without a manager the content
// goes with the process.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tobrin::platform::x11 {

struct ServedTarget {
  std::string target;  // atom name, e.g. "UTF8_STRING", "text/html"
  std::string type;    // property type the value is served with
  int format = 8;      // 8, 16 or 32 (32: packed 32-bit words)
  std::string bytes;
};

class ClipboardOwner {
 public:
  // `incremental_threshold`: values larger than this go incrementally.
  // `hand_over_limit`: how long the end waits for the clipboard manager.
  explicit ClipboardOwner(std::size_t incremental_threshold = std::size_t{256} * 1024,
                          std::chrono::milliseconds hand_over_limit = std::chrono::seconds(2));
  ~ClipboardOwner();
  ClipboardOwner(const ClipboardOwner&) = delete;
  ClipboardOwner& operator=(const ClipboardOwner&) = delete;

  // Takes CLIPBOARD and serves `targets` from now on; false when the
  // selection could not be taken.
  bool serve(std::vector<ServedTarget> targets);

 private:
  struct Transfer;
  struct Content;

  void run();
  void dispatch(XEvent& event);
  void hand_over_to_manager();
  void take_ownership();
  void handle_request(const XSelectionRequestEvent& request);
  bool answer_target(Window requestor, Atom target, Atom property);
  void continue_transfer(const XPropertyEvent& event);
  Time server_time();

  std::size_t threshold_;
  std::chrono::milliseconds hand_over_limit_;
  Display* display_ = nullptr;
  Window window_ = None;
  int wake_read_ = -1;
  int wake_write_ = -1;
  std::thread thread_;

  std::mutex mutex_;
  std::condition_variable answered_;
  std::optional<std::vector<ServedTarget>> pending_;
  std::optional<bool> taken_;
  bool stopping_ = false;

  // Owned by the serving thread.
  std::shared_ptr<Content> content_;
  std::vector<Transfer> transfers_;
};

}  // namespace tobrin::platform::x11
