/*
 * Asks a selection's owner for a target and collects the value it sends back. convert names a
 * property on a private, unmapped window as the destination, waits for the owner's notice, then
 * has read_property take the value, chunk by chunk if the transfer is incremental. targets and
 * text are built on convert. Waits go through wait_for, which gives up at a deadline and sets a
 * flag that is not cleared again. The requests share one property, so they must run one after
 * another.
 */
#include "platform/linux/capture/x11/selection_reader_x11.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "core/text/utf8.h"
#include "platform/linux/x11/display_x11.h"

namespace tobrin::platform::x11 {
namespace {

struct NotifyMatch {
  Window window;
  Atom selection;
};

// Xlib calls predicates with the display locked, so they compare event fields and must not call
// Xlib themselves.
Bool is_selection_notify(
    Display* /*display*/, XEvent* event,
    XPointer arg) {  // NOLINT(readability-non-const-parameter): Xlib's predicate type
  const auto* match = reinterpret_cast<const NotifyMatch*>(arg);  // NOLINT
  return static_cast<Bool>(event->type == SelectionNotify &&
                           event->xselection.requestor == match->window &&
                           event->xselection.selection == match->selection);
}

struct PropertyMatch {
  Window window;
  Atom property;
};

// Deleting a property raises PropertyNotify too, so the state is checked: otherwise the reader's
// own deletions would pass for new chunks.
Bool is_new_value(Display* /*display*/, XEvent* event,
                  XPointer arg) {  // NOLINT(readability-non-const-parameter): Xlib's predicate type
  const auto* match = reinterpret_cast<const PropertyMatch*>(arg);  // NOLINT
  return static_cast<Bool>(
      event->type == PropertyNotify && event->xproperty.window == match->window &&
      event->xproperty.atom == match->property && event->xproperty.state == PropertyNewValue);
}

// Accepts new values and deletions alike, for whichever property of the window, so that draining
// leaves no old notice behind.
Bool is_property_event(
    Display* /*display*/, XEvent* event,
    XPointer arg) {  // NOLINT(readability-non-const-parameter): Xlib's predicate type
  const auto* match = reinterpret_cast<const PropertyMatch*>(arg);  // NOLINT
  return static_cast<Bool>(event->type == PropertyNotify &&
                           event->xproperty.window == match->window);
}

// The property's items as bytes; format 32 items arrive as longs.
std::string packed_bytes(const unsigned char* data, int format, unsigned long count) {
  if (format == 32) {
    // Xlib stores each format 32 item in a long, which has 8 bytes on 64-bit Linux: three items
    // take 24 bytes there and 12 here.
    std::string bytes(count * 4, '\0');
    const auto* longs = reinterpret_cast<const unsigned long*>(data);  // NOLINT
    for (unsigned long i = 0; i < count; ++i) {
      const auto word = static_cast<std::uint32_t>(longs[i]);  // NOLINT
      std::memcpy(bytes.data() + i * 4, &word, 4);
    }
    return bytes;
  }
  const std::size_t unit = format == 16 ? 2 : 1;
  return {reinterpret_cast<const char*>(data), count * unit};  // NOLINT
}

}  // namespace

SelectionReader::SelectionReader(Display* display, std::chrono::milliseconds limit)
    : display_(display),
      limit_(limit),
      window_(XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0)),
      property_(intern(display, "_TOBRIN_SELECTION")),
      incr_(intern(display, "INCR")) {
  // Without this mask the window gets no PropertyNotify, and incremental transfers would run into
  // the timeout.
  XSelectInput(display_, window_, PropertyChangeMask);
}

SelectionReader::~SelectionReader() {
  XDestroyWindow(display_, window_);
  XFlush(display_);
}

bool SelectionReader::wait_for(XEvent& event, Bool (*predicate)(Display*, XEvent*, XPointer),
                               XPointer arg, std::chrono::steady_clock::time_point deadline) {
  XFlush(display_);
  for (;;) {
    // The queue is checked before the clock, so an event that is already there counts even when
    // the deadline has passed.
    if (XCheckIfEvent(display_, &event, predicate, arg) != 0) {
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out_ = true;
      return false;
    }
    pollfd fd{.fd = ConnectionNumber(display_), .events = POLLIN, .revents = 0};
    // The sleep ends early when the socket has data and lasts at most 50 ms: with 180 ms left it
    // is 50, with 20 ms left it is 20.
    poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
  }
}

std::optional<SelectionData> SelectionReader::read_property(bool incremental_allowed) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // The length is in 32-bit units and large enough to take the value in one read. The True
  // argument deletes the property once it is read to the end.
  if (XGetWindowProperty(display_, window_, property_, 0, LONG_MAX / 4, True, AnyPropertyType,
                         &type, &format, &count, &after, &data) != Success) {
    return std::nullopt;
  }
  SelectionData result{.type = type, .format = format == 0 ? 8 : format, .bytes = {}};
  if (data != nullptr) {
    result.bytes = packed_bytes(data, format, count);
    XFree(data);
  }
  // Type None means the property is absent. A property that exists but is empty returns a result
  // without bytes, and the chunk loop relies on that difference.
  if (type == None) {
    return std::nullopt;
  }
  // Chunks are read with incremental_allowed false, so the recursion goes one level deep.
  if (type != incr_ || !incremental_allowed) {
    return result;
  }
  // Incremental transfer: deleting the property (done above) asks for the
  // next chunk; an empty chunk ends it.
  SelectionData whole{.type = None, .format = 8, .bytes = {}};
  PropertyMatch match{window_, property_};
  for (;;) {
    XEvent event;
    // The limit starts anew for each wait, so a long transfer may take more than the limit in
    // total as long as chunks keep coming.
    if (!wait_for(event, is_new_value, reinterpret_cast<XPointer>(&match),  // NOLINT
                  std::chrono::steady_clock::now() + limit_)) {
      return std::nullopt;
    }
    // A notice can be older than the chunk it announced; an absent
    // property only means the next chunk is still to come.
    std::optional<SelectionData> chunk = read_property(false);
    if (!chunk) {
      continue;
    }
    if (chunk->bytes.empty()) {
      return whole;
    }
    // The type and format come from the chunks, because the first property carried just the INCR
    // marker.
    whole.type = chunk->type;
    whole.format = chunk->format;
    whole.bytes += chunk->bytes;
  }
}

void SelectionReader::drop_property_events() {
  PropertyMatch match{window_, property_};
  XEvent event;
  while (XCheckIfEvent(display_, &event, is_property_event,
                       reinterpret_cast<XPointer>(&match)) !=  // NOLINT
         0) {
  }
}

std::optional<SelectionData> SelectionReader::convert(Atom selection, Atom target) {
  // The order matters: the old value is deleted, the sync brings in the notices this causes, and
  // the drain discards them before the new request can produce its own.
  XDeleteProperty(display_, window_, property_);
  XSync(display_, False);
  drop_property_events();
  XConvertSelection(display_, selection, target, property_, window_, CurrentTime);
  NotifyMatch match{window_, selection};
  XEvent event;
  if (!wait_for(event, is_selection_notify, reinterpret_cast<XPointer>(&match),  // NOLINT
                std::chrono::steady_clock::now() + limit_)) {
    return std::nullopt;
  }
  // The owner refused this target. That is an answer, so the timeout flag stays as it was.
  if (event.xselection.property == None) {
    return std::nullopt;
  }
  return read_property(true);
}

std::optional<std::vector<Atom>> SelectionReader::targets(Atom selection) {
  const std::optional<SelectionData> data = convert(selection, intern(display_, "TARGETS"));
  if (!data || data->format != 32) {
    return std::nullopt;
  }
  // Each atom was packed into 4 bytes, so 12 bytes give three atoms, widened again below.
  std::vector<Atom> atoms(data->bytes.size() / 4);
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    std::uint32_t word = 0;
    std::memcpy(&word, data->bytes.data() + i * 4, 4);
    atoms[i] = word;
  }
  return atoms;
}

std::optional<std::string> SelectionReader::text(Atom selection) {
  if (auto utf8 = convert(selection, intern(display_, "UTF8_STRING")); utf8 && utf8->format == 8) {
    return std::move(utf8->bytes);
  }
  // A refusal or an unexpected format falls through to STRING, but after a timeout a second
  // request would just wait again.
  if (timed_out_) {
    return std::nullopt;
  }
  if (auto latin1 = convert(selection, XA_STRING); latin1 && latin1->format == 8) {
    std::string utf8;
    for (const char c : latin1->bytes) {
      // A Latin-1 byte equals its code point: 0xE9 is U+00E9. The cast keeps bytes above 0x7F from
      // turning negative.
      text::append_utf8(utf8, static_cast<unsigned char>(c));
    }
    return utf8;
  }
  return std::nullopt;
}

}  // namespace tobrin::platform::x11
