/*
 * Holds the CLIPBOARD selection with a hidden window and answers other clients' requests from a
 * thread of its own. serve() leaves the targets in pending_, wakes the thread through a pipe and
 * waits for taken_; the thread claims the selection and from then on answers requests out of
 * content_. Large values become transfers that advance each time the requestor deletes the
 * property. Once the thread runs, only it uses the display connection, while mutex_ guards what
 * both sides touch: pending_, taken_ and stopping_. The destructor stops the thread, which first
 * offers the content to the clipboard manager.
 */
#include "platform/linux/capture/x11/clipboard_owner_x11.h"

#include <X11/Xatom.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "platform/linux/x11/display_x11.h"

namespace tobrin::platform::x11 {

// One served clipboard. target_atoms runs parallel to targets, so an index found in one is valid
// in the other; since is the server time at which the selection was claimed.
struct ClipboardOwner::Content {
  Time since = CurrentTime;
  std::vector<ServedTarget> targets;
  std::vector<Atom> target_atoms;
};

// One incremental send. requestor and property identify it when a delete event comes in; index
// picks the target within content, and offset counts the bytes already handed out.
struct ClipboardOwner::Transfer {
  Window requestor = None;
  Atom property = None;
  Atom type = None;
  int format = 8;
  std::shared_ptr<const Content> content;  // keeps the bytes alive
  std::size_t index = 0;
  std::size_t offset = 0;
  bool finished = false;
  std::chrono::steady_clock::time_point last_step;
};

namespace {

// A multiple of 4, so a full chunk never splits a 16-bit or 32-bit item.
constexpr std::size_t chunk_size = std::size_t{64} * 1024;

// Format 32 properties are handed to Xlib as arrays of long.
void change_property(Display* display, Window window, Atom property, Atom type, int format,
                     const char* bytes, std::size_t size) {
  // On 64-bit Linux a long has 8 bytes while the served words are packed in 4, so each word is
  // widened first: 12 bytes become 3 longs. memcpy reads them without needing an aligned source.
  if (format == 32) {
    std::vector<long> longs(size / 4);
    for (std::size_t i = 0; i < longs.size(); ++i) {
      std::uint32_t word = 0;
      std::memcpy(&word, bytes + i * 4, 4);
      longs[i] = static_cast<long>(word);
    }
    XChangeProperty(display, window, property, type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(longs.data()),  // NOLINT
                    static_cast<int>(longs.size()));
    return;
  }
  // Xlib counts items, not bytes: 10 bytes of format 16 are 5 items.
  const std::size_t unit = format == 16 ? 2 : 1;
  XChangeProperty(display, window, property, type, format, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(bytes),  // NOLINT
                  static_cast<int>(size / unit));
}

void change_atoms(Display* display, Window window, Atom property, Atom type,
                  const std::vector<Atom>& atoms) {
  std::vector<long> longs(atoms.begin(), atoms.end());
  XChangeProperty(display, window, property, type, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(longs.data()),  // NOLINT
                  static_cast<int>(longs.size()));
}

}  // namespace

// If the display or the pipe cannot be opened, no thread starts, and serve() then returns false at
// once. The thread is started last because it uses the display, the window and the pipe straight
// away.
ClipboardOwner::ClipboardOwner(std::size_t incremental_threshold,
                               std::chrono::milliseconds hand_over_limit)
    : threshold_(incremental_threshold), hand_over_limit_(hand_over_limit) {
  display_ = XOpenDisplay(nullptr);
  std::array<int, 2> fds{-1, -1};
  if (display_ == nullptr || pipe2(fds.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
    return;
  }
  wake_read_ = fds[0];
  wake_write_ = fds[1];
  window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, 0, 0);
  // server_time() waits for property events on this window and would block forever without this
  // mask.
  XSelectInput(display_, window_, PropertyChangeMask);
  XFlush(display_);
  thread_ = std::thread([this] { run(); });
}

// The flag is set before the wake byte, so the woken thread sees it. The pipe and the display are
// closed only after the join, since the thread uses them to its end; the join can last as long as
// the hand-over to the clipboard manager.
ClipboardOwner::~ClipboardOwner() {
  if (thread_.joinable()) {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    const char byte = 0;
    (void)!write(wake_write_, &byte, 1);
    thread_.join();
  }
  if (wake_read_ >= 0) {
    close(wake_read_);
    close(wake_write_);
  }
  if (display_ != nullptr) {
    XCloseDisplay(display_);
  }
}

bool ClipboardOwner::serve(std::vector<ServedTarget> targets) {
  if (!thread_.joinable()) {
    return false;
  }
  // Clearing taken_ under the same lock as setting pending_ keeps an earlier answer from passing
  // for this one. The wait releases the lock, which lets the thread collect the targets. No answer
  // within two seconds counts as false.
  std::unique_lock lock(mutex_);
  pending_ = std::move(targets);
  taken_.reset();
  const char byte = 1;
  (void)!write(wake_write_, &byte, 1);
  answered_.wait_for(lock, std::chrono::seconds(2), [this] { return taken_.has_value(); });
  return taken_.value_or(false);
}

// Runs on the serving thread. XWindowEvent takes only property events of our own window out of the
// queue, so requests from other clients stay there for dispatch().
Time ClipboardOwner::server_time() {
  // A zero-length append changes nothing but reports the server's time.
  const Atom property = intern(display_, "_TOBRIN_TIME");
  XChangeProperty(display_, window_, property, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent event;
  XWindowEvent(display_, window_, PropertyChangeMask, &event);
  while (event.xproperty.atom != property) {
    XWindowEvent(display_, window_, PropertyChangeMask, &event);
  }
  return event.xproperty.time;
}

// Runs on the serving thread after a wake-up. The targets are swapped out under the lock, and the
// X calls, which wait for the server, are made without it.
void ClipboardOwner::take_ownership() {
  std::optional<std::vector<ServedTarget>> targets;
  {
    const std::lock_guard lock(mutex_);
    targets.swap(pending_);
  }
  // A wake-up can find nothing to do when an earlier pass has already collected its targets.
  if (!targets) {
    return;
  }
  auto content = std::make_shared<Content>();
  content->since = server_time();
  content->targets = std::move(*targets);
  for (const ServedTarget& target : content->targets) {
    content->target_atoms.push_back(intern(display_, target.target.c_str()));
  }
  const Atom clipboard = intern(display_, "CLIPBOARD");
  XSetSelectionOwner(display_, clipboard, window_, content->since);
  // XSetSelectionOwner does not report whether the claim succeeded, so the owner is read back. If
  // it is another window, content_ becomes null and later requests are refused.
  const bool taken = XGetSelectionOwner(display_, clipboard) == window_;
  content_ = taken ? std::move(content) : nullptr;
  {
    const std::lock_guard lock(mutex_);
    taken_ = taken;
  }
  answered_.notify_all();
}

// Writes the value for one target into the requestor's property and returns false, writing
// nothing, for a target that is not served. Needs a non-null content_, which handle_request
// checks. Used for single requests and for each pair of a MULTIPLE.
bool ClipboardOwner::answer_target(Window requestor, Atom target, Atom property) {
  const Content& content = *content_;
  if (target == intern(display_, "TARGETS")) {
    std::vector<Atom> atoms = {target, intern(display_, "TIMESTAMP"), intern(display_, "MULTIPLE")};
    atoms.insert(atoms.end(), content.target_atoms.begin(), content.target_atoms.end());
    change_atoms(display_, requestor, property, XA_ATOM, atoms);
    return true;
  }
  if (target == intern(display_, "TIMESTAMP")) {
    change_atoms(display_, requestor, property, XA_INTEGER, {content.since});
    return true;
  }
  const auto found = std::find(content.target_atoms.begin(), content.target_atoms.end(), target);
  if (found == content.target_atoms.end()) {
    return false;
  }
  const auto index = static_cast<std::size_t>(found - content.target_atoms.begin());
  const ServedTarget& served = content.targets[index];
  const Atom type = intern(display_, served.type.c_str());
  // The threshold itself still fits: with the default, 262144 bytes go in one piece and 262145 go
  // incrementally.
  if (served.bytes.size() <= threshold_) {
    change_property(display_, requestor, property, type, served.format, served.bytes.data(),
                    served.bytes.size());
    return true;
  }
  // Too large for one request: announce the size, then hand out a chunk
  // each time the requestor deletes the property.
  XSelectInput(display_, requestor, PropertyChangeMask);
  // The requestor's property events are selected before this write; otherwise its first delete,
  // which starts the chunks, could go unnoticed.
  change_atoms(display_, requestor, property, intern(display_, "INCR"), {served.bytes.size()});
  // Sharing content_ lets the transfer finish with the same bytes after a new serve() or the loss
  // of the selection.
  transfers_.push_back(Transfer{.requestor = requestor,
                                .property = property,
                                .type = type,
                                .format = served.format,
                                .content = content_,
                                .index = index,
                                .offset = 0,
                                .finished = false,
                                .last_step = std::chrono::steady_clock::now()});
  return true;
}

// Replies to every request, also a refused one, so the requestor is not left waiting. The reply's
// property stays None, meaning refusal, until a value has been written.
void ClipboardOwner::handle_request(const XSelectionRequestEvent& request) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = request.display;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.time = request.time;
  reply.property = None;
  // Old clients name no property: the target's name is used.
  const Atom property = request.property == None ? request.target : request.property;
  // A request dated before our claim is meant for the previous owner: with since at 5000, time
  // 4990 is refused. CurrentTime carries no date and is accepted.
  const bool ours = content_ && request.owner == window_ &&
                    request.selection == intern(display_, "CLIPBOARD") &&
                    (request.time == CurrentTime || request.time >= content_->since);
  if (ours) {
    if (request.target == intern(display_, "MULTIPLE")) {
      // Pairs of (target, property) to fill; failed pairs get None.
      Atom type = None;
      int format = 0;
      unsigned long count = 0;
      unsigned long after = 0;
      unsigned char* data = nullptr;
      if (request.property != None &&
          XGetWindowProperty(display_, request.requestor, request.property, 0, 0x10000, False,
                             AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
          format == 32 && data != nullptr) {
        auto* pairs = reinterpret_cast<unsigned long*>(data);  // NOLINT
        std::vector<Atom> answered(pairs, pairs + count);      // NOLINT
        // The bound skips an atom left without a partner at the end. A failed pair does not fail
        // the whole request; the list written back shows which ones failed.
        for (std::size_t i = 0; i + 1 < answered.size(); i += 2) {
          if (!answer_target(request.requestor, answered[i], answered[i + 1])) {
            answered[i + 1] = None;
          }
        }
        change_atoms(display_, request.requestor, request.property, type, answered);
        reply.property = request.property;
      }
      // Xlib may have allocated data even where the format check failed, so it is freed outside
      // that branch.
      if (data != nullptr) {
        XFree(data);
      }
    } else if (answer_target(request.requestor, request.target, property)) {
      reply.property = property;
    }
  }
  XEvent event{};
  event.xselection = reply;
  XSendEvent(display_, request.requestor, False, NoEventMask, &event);
  XFlush(display_);
}

// A delete means that the requestor has read the previous piece. Our own writes to the property
// also raise events, with another state, and are skipped.
void ClipboardOwner::continue_transfer(const XPropertyEvent& event) {
  if (event.state != PropertyDelete) {
    return;
  }
  for (Transfer& transfer : transfers_) {
    if (transfer.requestor != event.window || transfer.property != event.atom ||
        transfer.finished) {
      continue;
    }
    const std::string& bytes = transfer.content->targets[transfer.index].bytes;
    // With 300 KiB, the first four deletes bring 64 KiB each, the fifth the remaining 44 KiB, and
    // the sixth finds 0 left and ends the transfer.
    const std::size_t size = std::min(chunk_size, bytes.size() - transfer.offset);
    // A zero-length chunk tells the requestor the value is complete.
    change_property(display_, transfer.requestor, transfer.property, transfer.type, transfer.format,
                    bytes.data() + transfer.offset, size);
    transfer.offset += size;
    transfer.finished = size == 0;
    transfer.last_step = std::chrono::steady_clock::now();
    XFlush(display_);
    break;
  }
  // Also drops transfers whose requestor has deleted nothing for over five seconds, which releases
  // their hold on the content. The one just advanced has a fresh last_step.
  const auto stale = std::chrono::steady_clock::now() - std::chrono::seconds(5);
  std::erase_if(transfers_, [stale](const Transfer& transfer) {
    return transfer.finished || transfer.last_step < stale;
  });
}

// Handles events for both run() and the hand-over loop. Property events of our own window come
// from our own bookkeeping and are no part of a transfer.
void ClipboardOwner::dispatch(XEvent& event) {
  if (event.type == SelectionRequest) {
    handle_request(event.xselectionrequest);
  } else if (event.type == SelectionClear && event.xselectionclear.window == window_) {
    // Another client copied: its content is the clipboard now.
    content_.reset();
  } else if (event.type == PropertyNotify && event.xproperty.window != window_) {
    continue_transfer(event.xproperty);
  }
}

// The clipboard manager protocol: convert CLIPBOARD_MANAGER to SAVE_TARGETS
// with the targets to keep in the property; the manager fetches them from us
// and answers with a SelectionNotify. We serve until then.
void ClipboardOwner::hand_over_to_manager() {
  const Atom clipboard = intern(display_, "CLIPBOARD");
  const Atom manager = intern(display_, "CLIPBOARD_MANAGER");
  // Nothing to hand over once another client owns the clipboard, and nobody to take it without a
  // manager.
  if (!content_ || XGetSelectionOwner(display_, clipboard) != window_ ||
      XGetSelectionOwner(display_, manager) == None) {
    return;
  }
  const Atom save_targets = intern(display_, "SAVE_TARGETS");
  const Atom property = intern(display_, "_TOBRIN_SAVE_TARGETS");
  change_atoms(display_, window_, property, XA_ATOM, content_->target_atoms);
  XConvertSelection(display_, manager, save_targets, property, window_, server_time());
  XFlush(display_);

  const int x_fd = ConnectionNumber(display_);
  const auto deadline = std::chrono::steady_clock::now() + hand_over_limit_;
  for (;;) {
    // The manager's requests for the data arrive here while we wait, so they have to be
    // dispatched; just sleeping until its answer would leave it without the content.
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == SelectionNotify && event.xselection.requestor == window_ &&
          event.xselection.selection == manager && event.xselection.target == save_targets) {
        return;  // saved, or refused: either way the manager is done with us
      }
      dispatch(event);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The cast drops fractions, so 0.4 ms left counts as 0 and ends the wait. The check also keeps
    // a negative timeout from poll, which would then wait without limit.
    if (left.count() <= 0) {
      return;
    }
    pollfd fd{.fd = x_fd, .events = POLLIN, .revents = 0};
    poll(&fd, 1, static_cast<int>(left.count()));
  }
}

void ClipboardOwner::run() {
  const int x_fd = ConnectionNumber(display_);
  for (;;) {
    // Xlib may already have read events into its own queue, where poll on the socket cannot see
    // them, so the queue is emptied before each wait.
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      dispatch(event);
    }
    std::array<pollfd, 2> fds{pollfd{.fd = x_fd, .events = POLLIN, .revents = 0},
                              pollfd{.fd = wake_read_, .events = POLLIN, .revents = 0}};
    poll(fds.data(), fds.size(), 1000);
    if ((fds[1].revents & POLLIN) != 0) {
      std::array<char, 64> drain{};
      // The pipe does not block, so the loop ends once it is empty, and several wake bytes lead to
      // one pass. Draining before the shared state is read means a later wake byte stays for the
      // next round.
      while (read(wake_read_, drain.data(), drain.size()) > 0) {
      }
      bool stop = false;
      {
        const std::lock_guard lock(mutex_);
        stop = stopping_;
      }
      // Stopping goes first: targets still pending at this point are not claimed.
      if (stop) {
        hand_over_to_manager();
        return;
      }
      take_ownership();
    }
  }
}

}  // namespace tobrin::platform::x11
