/*
 * Finds the focused element of the active application through libatspi and answers questions about
 * its text. A reading takes the process-wide mutex, makes sure libatspi is connected, moves the
 * bus connection to a private context and then runs the capture algorithm against the desktop
 * object. That object picks the application, searches it for the focused accessible and wraps the
 * result. The wrapper converts between AT-SPI's character offsets and the UTF-16 offsets of its
 * interface. Most failed library calls become an empty result, so a missing attribute does not end
 * the reading by itself.
 */
#include "platform/linux/atspi_reader.h"

#include <atspi/atspi.h>
#include <gio/gio.h>
#include <unistd.h>

#include <string>

#include "core/capture/accessibility_reading.h"
#include "core/util/log.h"
#include "platform/linux/x11_active_window.h"
#include "platform/linux/x11_display.h"

namespace tobrin::platform {
namespace {

// Owning handles for GLib objects and AT-SPI values.
template <typename T>
struct GObjectUnref {
  void operator()(T* object) const {
    if (object != nullptr) {
      g_object_unref(object);
    }
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref<T>>;

struct GFreeDeleter {
  void operator()(void* pointer) const { g_free(pointer); }
};

void clear_error(GError*& error) {
  if (error != nullptr) {
    g_error_free(error);
    error = nullptr;
  }
}

bool has_state(AtspiAccessible* accessible, AtspiStateType state) {
  GObjectPtr<AtspiStateSet> states(atspi_accessible_get_state_set(accessible));
  // An accessible whose state set cannot be had counts as lacking the state.
  return states && atspi_state_set_contains(states.get(), state);
}

GObjectPtr<AtspiAccessible> child_at(AtspiAccessible* parent, int index) {
  GError* error = nullptr;
  GObjectPtr<AtspiAccessible> child(atspi_accessible_get_child_at_index(parent, index, &error));
  clear_error(error);
  return child;
}

int child_count(AtspiAccessible* parent) {
  GError* error = nullptr;
  const int count = atspi_accessible_get_child_count(parent, &error);
  clear_error(error);
  // A failed call can give a negative count; zero makes the callers' loops do nothing.
  return count < 0 ? 0 : count;
}

// The first FOCUSED accessible under `root`, searched by the application
// itself through the Collection interface.
GObjectPtr<AtspiAccessible> focused_by_collection(AtspiAccessible* root) {
  GObjectPtr<AtspiCollection> collection(atspi_accessible_get_collection_iface(root));
  if (!collection) {
    // An application may lack this interface on its root yet offer it on its windows, so the
    // caller tries those next.
    return nullptr;
  }
  GObjectPtr<AtspiStateSet> states(atspi_state_set_new(nullptr));
  atspi_state_set_add(states.get(), ATSPI_STATE_FOCUSED);
  // The state set is the one condition; attributes, roles and interfaces are passed as null. The
  // search below asks for a single match.
  GObjectPtr<AtspiMatchRule> rule(atspi_match_rule_new(
      states.get(), ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_NONE, nullptr,
      ATSPI_Collection_MATCH_NONE, nullptr, ATSPI_Collection_MATCH_NONE, FALSE));
  GError* error = nullptr;
  GArray* matches = atspi_collection_get_matches(
      collection.get(), rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE, &error);
  clear_error(error);
  if (matches == nullptr) {
    return nullptr;
  }
  GObjectPtr<AtspiAccessible> found;
  if (matches->len > 0) {
    // Takes an extra reference for the result, because the loop below releases the one that each
    // array entry holds.
    found.reset(
        static_cast<AtspiAccessible*>(g_object_ref(g_array_index(matches, AtspiAccessible*, 0))));
  }
  for (guint i = 0; i < matches->len; ++i) {
    g_object_unref(g_array_index(matches, AtspiAccessible*, i));
  }
  // Frees the array's storage; the elements were released one by one above.
  g_array_free(matches, TRUE);
  return found;
}

// Without Collection: a walk down the showing children, bounded so a huge
// tree costs a few hundred calls at most.
GObjectPtr<AtspiAccessible> focused_by_walk(AtspiAccessible* root, int& budget) {
  const int count = child_count(root);
  // `budget` is shared by reference across the whole recursion. It can drop below zero as calls
  // return, since each level subtracts one after its child has used up the rest, so the test must
  // be `> 0` and not `!= 0`.
  for (int i = 0; i < count && budget > 0; ++i, --budget) {
    GObjectPtr<AtspiAccessible> child = child_at(root, i);
    // A child that is not showing is skipped with everything below it, though it still costs one
    // from the budget.
    if (!child || !has_state(child.get(), ATSPI_STATE_SHOWING)) {
      continue;
    }
    // The child is tested before its descendants, so the outermost focused accessible on a branch
    // wins.
    if (has_state(child.get(), ATSPI_STATE_FOCUSED)) {
      return child;
    }
    if (GObjectPtr<AtspiAccessible> found = focused_by_walk(child.get(), budget)) {
      return found;
    }
  }
  return nullptr;
}

// The application whose window is active: by the X11 window's process id,
// or else the one with an active top-level window.
GObjectPtr<AtspiAccessible> active_application(AtspiAccessible* desktop) {
  // Stays empty without an X display or an active window; the loop below then goes by window state
  // instead.
  std::optional<pid_t> pid;
  if (const x11::DisplayPtr display = x11::open_display()) {
    if (const auto window = x11::active_window(display.get())) {
      pid = window->pid;
    }
  }
  // Never this program itself: a call to our own bus name makes libatspi
  // dispatch the accessibility bridge's requests on the reading thread.
  if (pid == getpid()) {
    // With this program in front there is no answer at all, rather than one from some other
    // application.
    return nullptr;
  }
  const int count = child_count(desktop);
  for (int i = 0; i < count; ++i) {
    GObjectPtr<AtspiAccessible> app = child_at(desktop, i);
    if (!app) {
      continue;
    }
    GError* error = nullptr;
    const auto app_pid = static_cast<pid_t>(atspi_accessible_get_process_id(app.get(), &error));
    clear_error(error);
    // Needed even after the check above: when the X11 pid is unknown, this program's own entry
    // must be passed over before its windows are queried.
    if (app_pid == getpid()) {
      continue;
    }
    if (pid) {
      if (app_pid == *pid) {
        return app;
      }
      // Once the pid is known it alone decides. If no application reports it, the result is null
      // and window states are not consulted.
      continue;
    }
    const int windows = child_count(app.get());
    for (int w = 0; w < windows; ++w) {
      GObjectPtr<AtspiAccessible> window = child_at(app.get(), w);
      if (window && has_state(window.get(), ATSPI_STATE_ACTIVE)) {
        return app;
      }
    }
  }
  return nullptr;
}

std::u16string utf8_to_utf16(const std::string& text) {
  glong written = 0;
  // Returns null for malformed UTF-8, which becomes an empty string here. `written` counts UTF-16
  // units, so a character above U+FFFF adds two.
  gunichar2* units =
      g_utf8_to_utf16(text.c_str(), static_cast<glong>(text.size()), nullptr, &written, nullptr);
  if (units == nullptr) {
    return {};
  }
  std::u16string result(reinterpret_cast<const char16_t*>(units),  // NOLINT
                        static_cast<std::size_t>(written));
  g_free(units);
  return result;
}

// AT-SPI counts offsets in characters; the reading algorithm counts UTF-16
// units.
std::int64_t utf16_offset(const std::string& text, std::int64_t chars) {
  // For the text a, U+1F600, b, character offset 2 becomes 1 + 2 = 3 units. An offset past the end
  // stops at the text's full length, and a negative one gives 0.
  std::int64_t units = 0;
  const char* p = text.c_str();
  const char* end = p + text.size();
  for (std::int64_t i = 0; i < chars && p < end; ++i) {
    units += g_utf8_get_char(p) >= 0x10000 ? 2 : 1;
    p = g_utf8_next_char(p);
  }
  return units;
}

// The inverse of utf16_offset: in the same text, 3 units become 2 characters. An offset inside a
// surrogate pair rounds up past it, so 2 units also give 2.
std::int64_t char_offset(const std::string& text, std::int64_t units) {
  std::int64_t chars = 0;
  const char* p = text.c_str();
  const char* end = p + text.size();
  for (std::int64_t seen = 0; seen < units && p < end; ++chars) {
    seen += g_utf8_get_char(p) >= 0x10000 ? 2 : 1;
    p = g_utf8_next_char(p);
  }
  return chars;
}

// One focused accessible, with its text read lazily. selected_text() must run before
// selected_text_range(), because it records the offsets that the range is made from. The object
// keeps no lock of its own.
class AtspiFocusedElement final : public FocusedElement {
 public:
  explicit AtspiFocusedElement(GObjectPtr<AtspiAccessible> accessible)
      : accessible_(std::move(accessible)),
        text_(atspi_accessible_get_text_iface(accessible_.get())) {}

  bool is_secure_text_field() override {
    GError* error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(accessible_.get(), &error);
    const bool failed = error != nullptr;
    clear_error(error);
    // The role counts only if the call succeeded; `failed` is saved first because clear_error
    // resets the pointer.
    return !failed && role == ATSPI_ROLE_PASSWORD_TEXT;
  }

  std::optional<std::string> selected_text() override {
    if (!text_) {
      return std::nullopt;
    }
    GError* error = nullptr;
    const int selections = atspi_text_get_n_selections(text_.get(), &error);
    if (error != nullptr || selections <= 0) {
      clear_error(error);
      return std::nullopt;
    }
    // Index 0: when an element has several selections, the first is the one reported.
    AtspiRange* range = atspi_text_get_selection(text_.get(), 0, &error);
    if (error != nullptr || range == nullptr) {
      clear_error(error);
      g_free(range);
      return std::nullopt;
    }
    // Offsets are in characters, end exclusive. They are stored before the text is fetched, so the
    // range stays available even if that fetch fails.
    selection_ = {range->start_offset, range->end_offset};
    g_free(range);
    std::unique_ptr<gchar, GFreeDeleter> text(
        atspi_text_get_text(text_.get(), selection_->first, selection_->second, &error));
    clear_error(error);
    if (!text) {
      return std::nullopt;
    }
    return std::string(text.get());
  }

  std::optional<Utf16Range> selected_text_range() override {
    const std::optional<std::string>& text = whole_text();
    // Without the whole text the character offsets cannot be converted, so a known selection alone
    // is not enough.
    if (!selection_ || !text) {
      return std::nullopt;
    }
    const std::int64_t start = utf16_offset(*text, selection_->first);
    const std::int64_t end = utf16_offset(*text, selection_->second);
    // In a, U+1F600, b, selecting the b is characters 2 to 3, which gives units 3 to 4: location
    // 3, length 1.
    return Utf16Range{start, end - start};
  }

  std::optional<std::u16string> value() override {
    const std::optional<std::string>& text = whole_text();
    if (!text) {
      return std::nullopt;
    }
    return utf8_to_utf16(*text);
  }

  std::optional<capture::ScreenRect> bounds_for_range(const Utf16Range& range) override {
    const std::optional<std::string>& text = whole_text();
    if (!text_ || !text) {
      return std::nullopt;
    }
    const auto start = static_cast<gint>(char_offset(*text, range.location));
    // Converts the end position, not the length, since how many characters a length covers depends
    // on where it starts. In a, U+1F600, b, location 1 and length 2 give characters 1 to 2.
    const auto end = static_cast<gint>(char_offset(*text, range.location + range.length));
    GError* error = nullptr;
    AtspiRect* rect =
        atspi_text_get_range_extents(text_.get(), start, end, ATSPI_COORD_TYPE_SCREEN, &error);
    const bool failed = error != nullptr || rect == nullptr;
    clear_error(error);
    if (failed) {
      // Covers an error that came with a rectangle; g_free accepts null for the other case.
      g_free(rect);
      return std::nullopt;
    }
    const capture::ScreenRect bounds{static_cast<double>(rect->x), static_cast<double>(rect->y),
                                     static_cast<double>(rect->width),
                                     static_cast<double>(rect->height)};
    g_free(rect);
    return bounds;
  }

 private:
  const std::optional<std::string>& whole_text() {
    if (!whole_text_read_ && text_) {
      // Set before the call, so a failed read is remembered and not repeated. One read also serves
      // both value() and the offset conversions, which keeps them based on the same text.
      whole_text_read_ = true;
      GError* error = nullptr;
      // An end offset of -1 asks for everything up to the end of the text.
      std::unique_ptr<gchar, GFreeDeleter> text(atspi_text_get_text(text_.get(), 0, -1, &error));
      clear_error(error);
      if (text) {
        whole_text_ = std::string(text.get());
      }
    }
    return whole_text_;
  }

  GObjectPtr<AtspiAccessible> accessible_;
  GObjectPtr<AtspiText> text_;
  // Start and end in characters as AT-SPI reported them; empty until selected_text() finds a
  // selection.
  std::optional<std::pair<gint, gint>> selection_;
  bool whole_text_read_ = false;
  std::optional<std::string> whole_text_;
};

}  // namespace

// Sets the desktop's accessibility switch without reading it first. It is best effort: with no
// session bus or no answer within two seconds it returns without reporting anything.
void enable_desktop_accessibility() {
  GError* error = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  clear_error(error);
  if (!bus) {
    return;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
      g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
  clear_error(error);
  if (reply != nullptr) {
    g_variant_unref(reply);
  }
}

// One mutex for all instances, because libatspi's connection and its main context are shared by
// the whole process. A reading holds it from before the connection check until the context is
// restored.
std::mutex& AtspiDesktop::mutex() {
  static std::mutex mutex;
  return mutex;
}

// The static initializer runs once even when several threads arrive together. Its result lasts for
// the life of the process, so a failed connection is logged once and not tried again.
bool AtspiDesktop::ensure_connected() {
  // libatspi's connection to the accessibility bus is shared with GTK's own
  // accessibility bridge, which answers other programs from the main loop.
  static const bool connected = [] {
    // atspi_init() returns 0 on success and 1 when it was already initialized; both mean the
    // library is usable.
    const bool reached = atspi_init() <= 1;
    if (!reached) {
      util::log_failure(util::LogArea::accessibility, "the accessibility bus cannot be reached");
    }
    return reached;
  }();
  return connected;
}

namespace {

// For the length of one reading the shared accessibility bus connection is
// dispatched by a private context that nobody iterates: libatspi's client
// state is then touched by the reading thread alone, and requests that
// arrive for this program's own accessibility bridge wait in the queue
// instead of running on the reading thread. Afterwards the connection goes
// back to the main loop, where the bridge answers them.
class PrivateDispatch {
 public:
  PrivateDispatch() { atspi_set_main_context(private_context()); }
  // Restoring in the destructor hands the connection back to the main loop on every way out of the
  // scope, including an exception.
  ~PrivateDispatch() { atspi_set_main_context(g_main_context_default()); }
  PrivateDispatch(const PrivateDispatch&) = delete;
  PrivateDispatch& operator=(const PrivateDispatch&) = delete;

 private:
  // One for the whole process, like libatspi's connection.
  static GMainContext* private_context() {
    static GMainContext* const context = g_main_context_new();
    return context;
  }
};

}  // namespace

void AtspiDesktop::set_messaging_timeout(std::chrono::milliseconds timeout) {
  if (ensure_connected()) {
    // The second argument is libatspi's separate allowance for applications that have just
    // started; it gets the same limit as ordinary calls.
    atspi_set_timeout(static_cast<gint>(timeout.count()), static_cast<gint>(timeout.count()));
  }
}

// Searches from cheap to costly: Collection on the application's root, then Collection on each
// window, then a walk of active windows. Null means that some step found nothing, so callers must
// check the result.
std::unique_ptr<FocusedElement> AtspiDesktop::focused_element() {
  if (!ensure_connected()) {
    return nullptr;
  }
  GObjectPtr<AtspiAccessible> desktop(atspi_get_desktop(0));
  if (!desktop) {
    return nullptr;
  }
  GObjectPtr<AtspiAccessible> app = active_application(desktop.get());
  if (!app) {
    return nullptr;
  }
  GObjectPtr<AtspiAccessible> focused = focused_by_collection(app.get());
  if (!focused) {
    // Applications without Collection on their root: try each window.
    const int windows = child_count(app.get());
    for (int w = 0; w < windows && !focused; ++w) {
      GObjectPtr<AtspiAccessible> window = child_at(app.get(), w);
      if (!window) {
        continue;
      }
      focused = focused_by_collection(window.get());
      // The walk costs several calls per node, so it is kept for a window that reports itself
      // active and whose Collection search found nothing.
      if (!focused && has_state(window.get(), ATSPI_STATE_ACTIVE)) {
        // Each walked window starts with a fresh count, which the recursion then shares.
        int budget = 500;
        focused = focused_by_walk(window.get(), budget);
      }
    }
  }
  if (!focused) {
    return nullptr;
  }
  return std::make_unique<AtspiFocusedElement>(std::move(focused));
}

AtspiAccessibilityReader::AtspiAccessibilityReader() {
  // Asked for at construction, ahead of any reading, because an application may expose its
  // accessible tree only once the switch is on.
  enable_desktop_accessibility();
}

std::optional<AccessibilitySelection> AtspiAccessibilityReader::read_accessibility_selection() {
  // Must come before everything below: two overlapping readings would otherwise swap libatspi's
  // main context under each other.
  const std::lock_guard lock(AtspiDesktop::mutex());
  if (!AtspiDesktop::ensure_connected()) {
    return std::nullopt;
  }
  // Declared after the lock and so destroyed before it: the connection is back on the main loop by
  // the time another reading can start.
  const PrivateDispatch dispatch;
  return capture::read_accessibility_selection(desktop_);
}

}  // namespace tobrin::platform
