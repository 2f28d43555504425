#include "platform/linux/wayland/compositor_link_wayland.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace tobrin::platform::wayland {

struct CompositorLink::Offer {
  zwlr_data_control_offer_v1* proxy = nullptr;
  std::vector<std::string> types;
};

struct CompositorLink::Source {
  CompositorLink* link = nullptr;
  zwlr_data_control_source_v1* proxy = nullptr;
  std::vector<ports::PasteboardPair> pairs;
};

struct CompositorLink::Toplevel {
  CompositorLink* link = nullptr;
  zwlr_foreign_toplevel_handle_v1* proxy = nullptr;
  std::string app_id;
  bool activated = false;
  // What the compositor sent since its last "done".
  std::optional<std::string> pending_app_id;
  std::optional<bool> pending_activated;
};

namespace {

using Clock = std::chrono::steady_clock;

// An application that reads a restored clipboard slowly gets this long.
constexpr std::chrono::milliseconds serve_limit{2000};

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Writes all of `data` to a pipe that may be slow to drain, until `deadline`.
void write_all(int fd, std::string_view data, Clock::time_point deadline) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) {
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  }
  while (!data.empty()) {
    const ssize_t written = write(fd, data.data(), data.size());
    if (written > 0) {
      data.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written < 0 && errno != EAGAIN) {
      return;
    }
    pollfd out{.fd = fd, .events = POLLOUT, .revents = 0};
    if (poll(&out, 1, remaining_ms(deadline)) <= 0) {
      return;
    }
  }
}

void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
               std::uint32_t version) {
  static_cast<CompositorLink*>(data)->on_global(registry, name, interface, version);
}

void on_global_remove(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}

constexpr wl_registry_listener registry_listener{.global = on_global,
                                                 .global_remove = on_global_remove};

void on_offer_type(void* data, zwlr_data_control_offer_v1* /*offer*/, const char* mime_type) {
  // Only ever called on the event thread before the offer is announced.
  static_cast<CompositorLink::Offer*>(data)->types.emplace_back(mime_type);
}

constexpr zwlr_data_control_offer_v1_listener offer_listener{.offer = on_offer_type};

void on_device_data_offer(void* data, zwlr_data_control_device_v1* /*device*/,
                          zwlr_data_control_offer_v1* offer) {
  static_cast<CompositorLink*>(data)->on_data_offer(offer);
}

void on_device_selection(void* data, zwlr_data_control_device_v1* /*device*/,
                         zwlr_data_control_offer_v1* offer) {
  static_cast<CompositorLink*>(data)->on_selection(Selection::clipboard, offer);
}

void on_device_primary(void* data, zwlr_data_control_device_v1* /*device*/,
                       zwlr_data_control_offer_v1* offer) {
  static_cast<CompositorLink*>(data)->on_selection(Selection::primary, offer);
}

void on_device_finished(void* data, zwlr_data_control_device_v1* /*device*/) {
  static_cast<CompositorLink*>(data)->on_device_finished();
}

constexpr zwlr_data_control_device_v1_listener device_listener{
    .data_offer = on_device_data_offer,
    .selection = on_device_selection,
    .finished = on_device_finished,
    .primary_selection = on_device_primary};

// Serves the restored clipboard; runs on the event thread, which alone
// removes sources, so the data stays put while it is written.
void on_source_send(void* data, zwlr_data_control_source_v1* /*source*/, const char* mime_type,
                    int fd) {
  const auto* source = static_cast<const CompositorLink::Source*>(data);
  const std::string_view type(mime_type);
  const auto pair = std::find_if(source->pairs.begin(), source->pairs.end(),
                                 [&](const ports::PasteboardPair& p) { return p.type == type; });
  if (pair != source->pairs.end()) {
    write_all(fd, pair->data, Clock::now() + serve_limit);
  }
  close(fd);
}

void on_source_cancelled(void* data, zwlr_data_control_source_v1* /*source*/) {
  auto* source = static_cast<CompositorLink::Source*>(data);
  source->link->on_cancelled(source);
}

constexpr zwlr_data_control_source_v1_listener source_listener{.send = on_source_send,
                                                               .cancelled = on_source_cancelled};

void on_toplevel(void* data, zwlr_foreign_toplevel_manager_v1* /*manager*/,
                 zwlr_foreign_toplevel_handle_v1* handle) {
  static_cast<CompositorLink*>(data)->on_toplevel(handle);
}

void on_manager_finished(void* /*data*/, zwlr_foreign_toplevel_manager_v1* /*manager*/) {}

constexpr zwlr_foreign_toplevel_manager_v1_listener manager_listener{
    .toplevel = on_toplevel, .finished = on_manager_finished};

void on_title(void* /*data*/, zwlr_foreign_toplevel_handle_v1* /*handle*/, const char* /*title*/) {}

void on_app_id(void* data, zwlr_foreign_toplevel_handle_v1* /*handle*/, const char* app_id) {
  static_cast<CompositorLink::Toplevel*>(data)->pending_app_id = app_id;
}

void on_output(void* /*data*/, zwlr_foreign_toplevel_handle_v1* /*handle*/, wl_output* /*output*/) {
}

void on_state(void* data, zwlr_foreign_toplevel_handle_v1* /*handle*/, wl_array* states) {
  bool activated = false;
  const auto* begin = static_cast<const std::uint32_t*>(states->data);
  const std::size_t count = states->size / sizeof(std::uint32_t);
  for (std::size_t i = 0; i < count; ++i) {
    activated = activated || begin[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
  }
  static_cast<CompositorLink::Toplevel*>(data)->pending_activated = activated;
}

// A toplevel's state only counts once "done" closes the batch.
void on_done(void* data, zwlr_foreign_toplevel_handle_v1* /*handle*/) {
  auto* toplevel = static_cast<CompositorLink::Toplevel*>(data);
  toplevel->link->on_toplevel_done(toplevel);
}

void on_closed(void* data, zwlr_foreign_toplevel_handle_v1* /*handle*/) {
  auto* toplevel = static_cast<CompositorLink::Toplevel*>(data);
  toplevel->link->on_toplevel_closed(toplevel);
}

constexpr zwlr_foreign_toplevel_handle_v1_listener toplevel_listener{.title = on_title,
                                                                     .app_id = on_app_id,
                                                                     .output_enter = on_output,
                                                                     .output_leave = on_output,
                                                                     .state = on_state,
                                                                     .done = on_done,
                                                                     .closed = on_closed};

void on_sync_done(void* data, wl_callback* callback, std::uint32_t /*serial*/) {
  *static_cast<bool*>(data) = true;
  wl_callback_destroy(callback);
}

constexpr wl_callback_listener sync_listener{.done = on_sync_done};

void on_answer(void* data, wl_callback* callback, std::uint32_t /*serial*/) {
  auto* answer = static_cast<CompositorLink::Answer*>(data);
  wl_callback_destroy(callback);
  answer->link->on_answer(answer);
}

constexpr wl_callback_listener answer_listener{.done = on_answer};

}  // namespace

CompositorLink::CompositorLink(wl_display* display) : display_(display) {}

std::unique_ptr<CompositorLink> CompositorLink::open(std::chrono::milliseconds limit) {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    return nullptr;
  }
  auto link = std::make_unique<CompositorLink>(display);
  link->registry_ = wl_display_get_registry(display);
  wl_registry_add_listener(link->registry_, &registry_listener, link.get());
  if (!link->roundtrip(limit) || link->seat_ == nullptr || link->data_control_ == nullptr ||
      link->keyboards_ == nullptr) {
    return nullptr;
  }
  link->device_ = zwlr_data_control_manager_v1_get_data_device(link->data_control_, link->seat_);
  zwlr_data_control_device_v1_add_listener(link->device_, &device_listener, link.get());
  // The current selections and windows arrive right after the binding.
  if (!link->roundtrip(limit)) {
    return nullptr;
  }
  link->wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (link->wake_fd_ < 0) {
    return nullptr;
  }
  link->events_ = std::thread([raw = link.get()] { raw->run_events(); });
  return link;
}

CompositorLink::~CompositorLink() {
  if (events_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = write(wake_fd_, &one, sizeof(one));
    events_.join();
  }
  if (wake_fd_ >= 0) {
    close(wake_fd_);
  }
  for (auto& toplevel : toplevels_) {
    zwlr_foreign_toplevel_handle_v1_destroy(toplevel->proxy);
  }
  for (auto& [proxy, offer] : offers_) {
    zwlr_data_control_offer_v1_destroy(proxy);
  }
  for (auto& source : sources_) {
    zwlr_data_control_source_v1_destroy(source->proxy);
  }
  if (device_ != nullptr) {
    zwlr_data_control_device_v1_destroy(device_);
  }
  if (data_control_ != nullptr) {
    zwlr_data_control_manager_v1_destroy(data_control_);
  }
  if (toplevel_manager_ != nullptr) {
    zwlr_foreign_toplevel_manager_v1_stop(toplevel_manager_);
    wl_proxy_destroy(reinterpret_cast<wl_proxy*>(toplevel_manager_));
  }
  if (keyboards_ != nullptr) {
    wl_proxy_destroy(reinterpret_cast<wl_proxy*>(keyboards_));
  }
  if (seat_ != nullptr) {
    wl_seat_destroy(seat_);
  }
  if (registry_ != nullptr) {
    wl_registry_destroy(registry_);
  }
  wl_display_flush(display_);
  wl_display_disconnect(display_);
}

void CompositorLink::on_global(wl_registry* registry, std::uint32_t name, const char* interface,
                               std::uint32_t version) {
  const std::string_view iface(interface);
  if (iface == wl_seat_interface.name && seat_ == nullptr) {
    // The first seat: a desktop session has one.
    seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (iface == zwlr_data_control_manager_v1_interface.name && data_control_ == nullptr) {
    data_control_version_ = std::min<std::uint32_t>(version, 2);
    data_control_ = static_cast<zwlr_data_control_manager_v1*>(wl_registry_bind(
        registry, name, &zwlr_data_control_manager_v1_interface, data_control_version_));
  } else if (iface == zwp_virtual_keyboard_manager_v1_interface.name && keyboards_ == nullptr) {
    keyboards_ = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
  } else if (iface == zwlr_foreign_toplevel_manager_v1_interface.name &&
             toplevel_manager_ == nullptr) {
    toplevel_manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface, 1));
    zwlr_foreign_toplevel_manager_v1_add_listener(toplevel_manager_, &manager_listener, this);
  }
}

void CompositorLink::on_data_offer(zwlr_data_control_offer_v1* proxy) {
  auto offer = std::make_unique<Offer>();
  offer->proxy = proxy;
  zwlr_data_control_offer_v1_add_listener(proxy, &offer_listener, offer.get());
  const std::lock_guard lock(mutex_);
  offers_[proxy] = std::move(offer);
}

void CompositorLink::on_selection(Selection which, zwlr_data_control_offer_v1* offer) {
  const std::lock_guard lock(mutex_);
  zwlr_data_control_offer_v1*& current = which == Selection::clipboard ? clipboard_ : primary_;
  if (current != nullptr && current != offer) {
    zwlr_data_control_offer_v1_destroy(current);
    offers_.erase(current);
  }
  current = offer;
  if (which == Selection::clipboard) {
    ++clipboard_changes_;
  }
}

void CompositorLink::on_cancelled(Source* source) {
  const std::lock_guard lock(mutex_);
  zwlr_data_control_source_v1_destroy(source->proxy);
  std::erase_if(sources_, [&](const std::unique_ptr<Source>& s) { return s.get() == source; });
}

void CompositorLink::on_toplevel(zwlr_foreign_toplevel_handle_v1* handle) {
  auto toplevel = std::make_unique<Toplevel>();
  toplevel->link = this;
  toplevel->proxy = handle;
  zwlr_foreign_toplevel_handle_v1_add_listener(handle, &toplevel_listener, toplevel.get());
  const std::lock_guard lock(mutex_);
  toplevels_.push_back(std::move(toplevel));
}

void CompositorLink::on_toplevel_done(Toplevel* toplevel) {
  const std::lock_guard lock(mutex_);
  if (toplevel->pending_app_id) {
    toplevel->app_id = std::move(*toplevel->pending_app_id);
    toplevel->pending_app_id.reset();
  }
  if (toplevel->pending_activated) {
    toplevel->activated = *toplevel->pending_activated;
    toplevel->pending_activated.reset();
  }
}

void CompositorLink::on_toplevel_closed(Toplevel* toplevel) {
  const std::lock_guard lock(mutex_);
  zwlr_foreign_toplevel_handle_v1_destroy(toplevel->proxy);
  std::erase_if(toplevels_,
                [&](const std::unique_ptr<Toplevel>& t) { return t.get() == toplevel; });
}

void CompositorLink::on_answer(Answer* answer) {
  const std::lock_guard lock(mutex_);
  answer->done = true;
  answered_.notify_all();
}

void CompositorLink::on_device_finished() {
  const std::lock_guard lock(mutex_);
  alive_ = false;
  answered_.notify_all();
}

bool CompositorLink::alive() const {
  const std::lock_guard lock(mutex_);
  return alive_;
}

std::uint64_t CompositorLink::clipboard_changes() const {
  const std::lock_guard lock(mutex_);
  return clipboard_changes_;
}

std::optional<std::vector<std::string>> CompositorLink::offered_types(Selection which) const {
  const std::lock_guard lock(mutex_);
  zwlr_data_control_offer_v1* offer = which == Selection::clipboard ? clipboard_ : primary_;
  const auto found = offers_.find(offer);
  if (offer == nullptr || found == offers_.end()) {
    return std::nullopt;
  }
  return found->second->types;
}

std::optional<std::string> CompositorLink::receive(Selection which, const std::string& type,
                                                   Clock::time_point deadline,
                                                   std::size_t max_bytes) {
  std::array<int, 2> pipe_fds{-1, -1};
  if (pipe2(pipe_fds.data(), O_CLOEXEC) != 0) {
    return std::nullopt;
  }
  {
    const std::lock_guard lock(mutex_);
    zwlr_data_control_offer_v1* offer = which == Selection::clipboard ? clipboard_ : primary_;
    if (offer == nullptr || !alive_) {
      close(pipe_fds[0]);
      close(pipe_fds[1]);
      return std::nullopt;
    }
    // The request carries a copy of the write end.
    zwlr_data_control_offer_v1_receive(offer, type.c_str(), pipe_fds[1]);
  }
  close(pipe_fds[1]);
  flush();

  std::string data;
  std::array<char, 16384> chunk{};
  bool complete = false;
  while (!complete) {
    pollfd in{.fd = pipe_fds[0], .events = POLLIN, .revents = 0};
    const int ready = poll(&in, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      break;
    }
    const ssize_t got = read(pipe_fds[0], chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      break;
    }
    if (got == 0) {
      complete = true;
    } else if (data.size() + static_cast<std::size_t>(got) > max_bytes) {
      break;
    } else {
      data.append(chunk.data(), static_cast<std::size_t>(got));
    }
  }
  close(pipe_fds[0]);
  if (!complete) {
    return std::nullopt;
  }
  return data;
}

void CompositorLink::set_clipboard(const std::vector<ports::PasteboardPair>& pairs) {
  if (pairs.empty()) {
    zwlr_data_control_device_v1_set_selection(device_, nullptr);
    flush();
    return;
  }
  auto source = std::make_unique<Source>();
  source->link = this;
  source->pairs = pairs;
  source->proxy = zwlr_data_control_manager_v1_create_data_source(data_control_);
  // No event reaches the source before it is set as the selection below.
  zwlr_data_control_source_v1_add_listener(source->proxy, &source_listener, source.get());
  for (const ports::PasteboardPair& pair : pairs) {
    zwlr_data_control_source_v1_offer(source->proxy, pair.type.c_str());
  }
  zwlr_data_control_source_v1* proxy = source->proxy;
  {
    const std::lock_guard lock(mutex_);
    sources_.push_back(std::move(source));
  }
  zwlr_data_control_device_v1_set_selection(device_, proxy);
  flush();
}

bool CompositorLink::sync(std::chrono::milliseconds limit) {
  Answer answer{.link = this};
  wl_callback* callback = nullptr;
  {
    // The event thread must not dispatch the answer before it has a listener.
    const std::lock_guard hold(dispatch_);
    callback = wl_display_sync(display_);
    wl_callback_add_listener(callback, &answer_listener, &answer);
  }
  flush();
  std::unique_lock lock(mutex_);
  // The default queue is dispatched in order: once the answer is in, so is
  // every event the compositor sent before it.
  answered_.wait_for(lock, limit, [&] { return answer.done || !alive_; });
  if (answer.done) {
    return true;
  }
  lock.unlock();
  const std::lock_guard hold(dispatch_);
  if (!answer.done) {
    wl_callback_destroy(callback);
  }
  return answer.done;
}

std::optional<std::string> CompositorLink::activated_app_id() const {
  const std::lock_guard lock(mutex_);
  for (const auto& toplevel : toplevels_) {
    if (toplevel->activated && !toplevel->app_id.empty()) {
      return toplevel->app_id;
    }
  }
  return std::nullopt;
}

bool CompositorLink::send_chord(const CopyChord& chord) {
  const int fd = memfd_create("tobrin-keymap", MFD_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  // The keymap request wants the text with its terminating NUL.
  const std::size_t size = chord.keymap.size() + 1;
  if (write(fd, chord.keymap.c_str(), size) != static_cast<ssize_t>(size)) {
    close(fd);
    return false;
  }
  zwp_virtual_keyboard_v1* keyboard =
      zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboards_, seat_);
  zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                 static_cast<std::uint32_t>(size));
  close(fd);
  const auto now = static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
          .count());
  zwp_virtual_keyboard_v1_modifiers(keyboard, chord.modifiers, 0, 0, 0);
  zwp_virtual_keyboard_v1_key(keyboard, now, chord.key, WL_KEYBOARD_KEY_STATE_PRESSED);
  zwp_virtual_keyboard_v1_key(keyboard, now + 1, chord.key, WL_KEYBOARD_KEY_STATE_RELEASED);
  zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, 0);
  zwp_virtual_keyboard_v1_destroy(keyboard);
  flush();
  return alive();
}

void CompositorLink::flush() {
  // Only a full socket buffer makes this fail; the compositor drains it.
  const auto deadline = Clock::now() + std::chrono::milliseconds(200);
  while (wl_display_flush(display_) < 0 && errno == EAGAIN) {
    pollfd out{.fd = wl_display_get_fd(display_), .events = POLLOUT, .revents = 0};
    if (poll(&out, 1, remaining_ms(deadline)) <= 0) {
      return;
    }
  }
}

bool CompositorLink::roundtrip(std::chrono::milliseconds limit) {
  bool done = false;
  wl_callback* callback = wl_display_sync(display_);
  wl_callback_add_listener(callback, &sync_listener, &done);
  const auto deadline = Clock::now() + limit;
  while (!done) {
    if (wl_display_dispatch_pending(display_) < 0) {
      return false;
    }
    if (done) {
      break;
    }
    if (wl_display_prepare_read(display_) != 0) {
      continue;
    }
    flush();
    pollfd in{.fd = wl_display_get_fd(display_), .events = POLLIN, .revents = 0};
    if (poll(&in, 1, remaining_ms(deadline)) <= 0) {
      wl_display_cancel_read(display_);
      // The callback stays with the display, which is about to be dropped.
      return false;
    }
    if (wl_display_read_events(display_) < 0) {
      return false;
    }
  }
  return true;
}

void CompositorLink::run_events() {
  // A reader that closes its pipe early must not end the program: the
  // serving writes here get EPIPE instead (SIGPIPE goes to the writing thread).
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  const int display_fd = wl_display_get_fd(display_);
  while (true) {
    while (wl_display_prepare_read(display_) != 0) {
      if (dispatch_pending() < 0) {
        on_device_finished();
        return;
      }
    }
    wl_display_flush(display_);
    std::array<pollfd, 2> fds{pollfd{.fd = display_fd, .events = POLLIN, .revents = 0},
                              pollfd{.fd = wake_fd_, .events = POLLIN, .revents = 0}};
    const int ready = poll(fds.data(), fds.size(), -1);
    if (ready < 0 && errno == EINTR) {
      wl_display_cancel_read(display_);
      continue;
    }
    if (ready < 0 || (fds[1].revents & POLLIN) != 0) {
      wl_display_cancel_read(display_);
      return;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      if (wl_display_read_events(display_) < 0) {
        on_device_finished();
        return;
      }
    } else {
      wl_display_cancel_read(display_);
      if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) {
        on_device_finished();
        return;
      }
    }
    if (dispatch_pending() < 0) {
      on_device_finished();
      return;
    }
  }
}

int CompositorLink::dispatch_pending() {
  const std::lock_guard hold(dispatch_);
  return wl_display_dispatch_pending(display_);
}

}  // namespace tobrin::platform::wayland
