// The clipboard this program restored outlives it when a clipboard manager
// runs: at its end the owner hands the content over.
#include <gtest/gtest.h>
// Xlib's macros (None, Bool, Status) must come after gtest.
#include <X11/Xatom.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktop_fixture.h"
#include "platform/linux/capture/x11/clipboard_owner_x11.h"
#include "platform/linux/capture/x11/selection_reader_x11.h"
#include "platform/linux/x11/display_x11.h"

namespace tobrin::testing {
namespace {

using namespace std::chrono_literals;
namespace x11 = platform::x11;

// Builds 300 KiB that follow a pattern instead of one repeated byte: 1, 6, 11 and so on, starting
// over every 253 bytes. As 253 shares no factor with a power of two, a lost or swapped block of
// such a size shows up in the comparison. Zero bytes occur too, so a value cut at the first zero
// would not match.
std::string large_value() {
  std::string bytes(std::size_t{300} * 1024, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>((i * 5 + 1) % 253);
  }
  return bytes;
}

// NOLINTNEXTLINE(cert-err58-cpp)
const std::vector<x11::ServedTarget> users_clipboard = {
    {"text/html", "text/html", 8, "<i>kept</i>"},
    {"UTF8_STRING", "UTF8_STRING", 8, "kept"},
    {"application/x-tobrin-test", "application/x-tobrin-test", 8, large_value()},
};

// Drops type and format and sorts by target name, so two clipboards compare equal whatever order
// their targets were listed in. Of two entries with the same target the later one wins.
std::map<std::string, std::string> as_map(const std::vector<x11::ServedTarget>& targets) {
  std::map<std::string, std::string> values;
  for (const auto& t : targets) {
    values[t.target] = t.bytes;
  }
  return values;
}

// The data targets of CLIPBOARD as any client reads them.
std::map<std::string, std::string> clipboard_now() {
  std::map<std::string, std::string> values;
  const x11::DisplayPtr display = x11::open_display();
  x11::SelectionReader reader(display.get(), 2s);
  const Atom clipboard = x11::intern(display.get(), "CLIPBOARD");
  // No list of targets counts as an empty list, so an unowned clipboard gives an empty map.
  for (const Atom target : reader.targets(clipboard).value_or(std::vector<Atom>{})) {
    const std::string name = x11::atom_name(display.get(), target);
    // These three belong to the selection protocol, not to the content, and would never match the
    // map of served targets.
    if (name != "TARGETS" && name != "TIMESTAMP" && name != "MULTIPLE") {
      const auto data = reader.convert(clipboard, target);
      // A listed target that yields no data stays in the map with a marker, so the comparison
      // names it.
      values[name] = data ? data->bytes : "<no answer>";
    }
  }
  return values;
}

// A clipboard manager as the freedesktop clipboard-manager protocol has it:
// it owns CLIPBOARD_MANAGER; asked for SAVE_TARGETS, it reads the targets
// listed in the request's property from the CLIPBOARD owner, takes CLIPBOARD
// with them, and then answers the request.
class TestClipboardManager {
 public:
  TestClipboardManager() : display_(x11::open_display()) {
    window_ = XCreateSimpleWindow(display_.get(), DefaultRootWindow(display_.get()), -10, -10, 1, 1,
                                  0, 0, 0);
    XSetSelectionOwner(display_.get(), x11::intern(display_.get(), "CLIPBOARD_MANAGER"), window_,
                       CurrentTime);
    // The server must have handled the ownership before the constructor returns, or a clipboard
    // owner ending soon after could find no manager.
    XSync(display_.get(), False);
    // Started last: from here on the thread uses display_ and window_, which must already be set.
    thread_ = std::thread([this] { run(); });
  }
  ~TestClipboardManager() {
    // Set before the wake-up event, because run() looks at the flag only between events and would
    // otherwise block again in XNextEvent.
    stopping_ = true;
    {
      // A second connection, since the thread is blocked reading from display_.
      const x11::DisplayPtr waker = x11::open_display();
      XEvent wake{};
      wake.xclient.type = ClientMessage;
      wake.xclient.window = window_;
      wake.xclient.format = 32;
      // With an empty event mask the event goes to the client that created the window, which is
      // the connection the thread waits on.
      XSendEvent(waker.get(), window_, False, NoEventMask, &wake);
      XFlush(waker.get());
    }
    // The thread uses display_ and keeper_, so both may be released only after it has ended.
    thread_.join();
    display_.reset();  // gives up CLIPBOARD_MANAGER before the keeper ends
    keeper_.reset();
  }
  TestClipboardManager(const TestClipboardManager&) = delete;
  TestClipboardManager& operator=(const TestClipboardManager&) = delete;

  std::map<std::string, std::string> saved() {
    // The manager's thread writes the map in save(), so the caller gets a copy made under the
    // lock.
    const std::lock_guard held(mutex_);
    return saved_;
  }

 private:
  void run() {
    const Atom save_targets = x11::intern(display_.get(), "SAVE_TARGETS");
    while (!stopping_) {
      XEvent event;
      XNextEvent(display_.get(), &event);
      // Other events, the destructor's wake-up among them, only bring the loop back to its
      // condition.
      if (event.type == SelectionRequest && event.xselectionrequest.target == save_targets) {
        save(event.xselectionrequest);
      }
    }
  }

  std::vector<Atom> listed_targets(const XSelectionRequestEvent& request) {
    std::vector<Atom> atoms;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, so up to 65,536 atoms are read. A request without a
    // property, or with one of another type, gives an empty list.
    if (request.property != None &&
        XGetWindowProperty(display_.get(), request.requestor, request.property, 0, 0x10000, False,
                           XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        format == 32 && data != nullptr) {
      // Xlib returns format 32 items as an array of long, 8 bytes each on 64-bit Linux, so reading
      // them as 32-bit integers would give wrong atoms.
      const auto* longs = reinterpret_cast<const unsigned long*>(data);  // NOLINT
      atoms.assign(longs, longs + count);                                // NOLINT
    }
    // Freed outside the check above, since Xlib may allocate a buffer even when the type or format
    // does not fit.
    if (data != nullptr) {
      XFree(data);
    }
    return atoms;
  }

  void save(const XSelectionRequestEvent& request) {
    // The reader gets its own connection, so its events do not mix with the requests arriving on
    // display_.
    const x11::DisplayPtr reading = x11::open_display();
    x11::SelectionReader reader(reading.get(), 2s);
    const Atom clipboard = x11::intern(reading.get(), "CLIPBOARD");
    std::vector<x11::ServedTarget> kept;
    for (const Atom target : listed_targets(request)) {
      // A target the owner fails to deliver is left out, and the rest are still kept.
      if (const auto data = reader.convert(clipboard, target)) {
        kept.push_back({x11::atom_name(reading.get(), target),
                        x11::atom_name(reading.get(), data->type), data->format, data->bytes});
      }
    }
    {
      const std::lock_guard held(mutex_);
      saved_ = as_map(kept);
    }
    // CLIPBOARD is taken before the reply goes out: the reply tells the old owner it may go, and
    // its content must have a new home by then.
    keeper_ = std::make_unique<x11::ClipboardOwner>();
    (void)keeper_->serve(kept);

    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    // Returning the request's property reports success; None here would mean a refusal.
    reply.xselection.property = request.property;
    reply.xselection.time = request.time;
    XSendEvent(display_.get(), request.requestor, False, NoEventMask, &reply);
    XFlush(display_.get());
  }

  x11::DisplayPtr display_;
  Window window_ = None;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::map<std::string, std::string> saved_;
  // Set by the manager's thread and reset by the destructor after the join, so it needs no lock.
  std::unique_ptr<x11::ClipboardOwner> keeper_;
};

using ClipboardManagerTest = DesktopTest;

TEST_F(ClipboardManagerTest, TheRestoredClipboardIsHandedToTheManagerAtTheEnd) {
  // Must exist before the owner below ends, as the handover looks for the owner of
  // CLIPBOARD_MANAGER.
  TestClipboardManager manager;
  {
    x11::ClipboardOwner restored;
    ASSERT_TRUE(restored.serve(users_clipboard));
    ASSERT_EQ(clipboard_now(), as_map(users_clipboard));
  }  // the program ends still holding the user's clipboard
  // Read without waiting, so the handover has to be complete when the owner's destructor returns.
  EXPECT_EQ(manager.saved(), as_map(users_clipboard));
  // The owner is gone, so these bytes can come only from the manager's keeper_.
  EXPECT_EQ(clipboard_now(), as_map(users_clipboard));
}

}  // namespace
}  // namespace tobrin::testing
