/*
 * Plays the KDE shortcut daemon for one action on top of a FakeBusService. Calls arrive in the
 * service's thread at on_call, which remembers the registered action id and hands the keys of
 * either setter to assign. assign decides which keys are granted and stores them, and the setter's
 * branch packs the result in the format of its own method. The test's thread reads the outcome
 * through the getters and sends presses with key. mutex_ guards the state that both threads use.
 */
#include "fake_kglobalaccel.h"

#include <stdexcept>

namespace tobrin::testing {
namespace {

// GDBus checks the argument types of a call against this description before a handler sees it, so
// on_call can unpack parameters without testing their types.
constexpr const char* xml =
    "<node>"
    " <interface name='org.kde.KGlobalAccel'>"
    "  <method name='doRegister'><arg name='actionId' type='as' direction='in'/></method>"
    "  <method name='getComponent'>"
    "   <arg type='o' direction='out'/><arg name='componentUnique' type='s' direction='in'/>"
    "  </method>"
    "  <method name='setShortcutKeys'>"
    "   <arg type='a(ai)' direction='out'/><arg name='actionId' type='as' direction='in'/>"
    "   <arg name='keys' type='a(ai)' direction='in'/><arg name='flags' type='u' direction='in'/>"
    "  </method>"
    "  <method name='setShortcut'>"
    "   <arg type='ai' direction='out'/><arg name='actionId' type='as' direction='in'/>"
    "   <arg name='keys' type='ai' direction='in'/><arg name='flags' type='u' direction='in'/>"
    "  </method>"
    "  <method name='setInactive'><arg name='actionId' type='as' direction='in'/></method>"
    " </interface>"
    " <interface name='org.kde.kglobalaccel.Component'>"
    "  <signal name='globalShortcutPressed'>"
    "   <arg type='s'/><arg type='s'/><arg type='x'/>"
    "  </signal>"
    "  <signal name='globalShortcutReleased'>"
    "   <arg type='s'/><arg type='s'/><arg type='x'/>"
    "  </signal>"
    " </interface>"
    "</node>";

std::vector<std::string> strings(GVariant* array) {
  std::vector<std::string> list;
  gsize count = 0;
  // The array is newly allocated but its strings still belong to the variant. They are copied into
  // the list, and g_free below releases the array alone.
  const gchar** values = g_variant_get_strv(array, &count);
  for (gsize i = 0; i < count; ++i) {
    list.emplace_back(values[i]);
  }
  g_free(static_cast<gpointer>(values));
  return list;
}

}  // namespace

// Both objects are exported before the name is claimed, so a client that sees the name appear
// finds them in place. Throws when the name cannot be had, since the test would otherwise talk to
// another service.
FakeKGlobalAccel::FakeKGlobalAccel(Behaviour behaviour)
    : behaviour_(std::move(behaviour)), service_(xml) {
  service_.export_interface(
      "/kglobalaccel", "org.kde.KGlobalAccel",
      [this](const std::string& /*sender*/, const std::string& /*path*/, const std::string& method,
             GVariant* parameters,
             GDBusMethodInvocation* invocation) { on_call(method, parameters, invocation); });
  // This interface declares signals and no methods; the handler is there because export_interface
  // wants one, and it refuses whatever it gets.
  service_.export_interface("/component/tobrin", "org.kde.kglobalaccel.Component",
                            [](const std::string&, const std::string&, const std::string&,
                               GVariant*, GDBusMethodInvocation* invocation) {
                              g_dbus_method_invocation_return_dbus_error(
                                  invocation, "org.freedesktop.DBus.Error.UnknownMethod", "none");
                            });
  if (!service_.own("org.kde.kglobalaccel")) {
    throw std::runtime_error("kglobalaccel's name is taken");
  }
}

// Holds the lock for the whole call, and each branch replies to the invocation once. The order of
// the branches matters: a setter switched off in behaviour_ answers UnknownMethod before the
// action id is looked at, as a method that does not exist would.
void FakeKGlobalAccel::on_call(const std::string& method, GVariant* parameters,
                               GDBusMethodInvocation* invocation) {
  const std::scoped_lock lock(mutex_);
  GVariant* id = g_variant_get_child_value(parameters, 0);
  if (method == "doRegister") {
    registered_ = strings(id);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (method == "getComponent") {
    const gchar* component = g_variant_get_string(id, nullptr);
    // The first string of the action id is the component. The test for empty comes first, because
    // before a doRegister there is no element 0 to compare.
    if (registered_.empty() || registered_[0] != component) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.kde.kglobalaccel.NoSuchComponent",
                                                 "The component doesn't exist.");
    } else {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", "/component/tobrin"));
    }
  } else if (method == "setInactive") {
    // Only the flag changes: keys_ keeps its keys, and the next assign clears the flag again.
    inactive_ = true;
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if ((method == "setShortcutKeys" && !behaviour_.keys_setter) ||
             (method == "setShortcut" && !behaviour_.legacy_setter)) {
    g_dbus_method_invocation_return_dbus_error(
        invocation, "org.freedesktop.DBus.Error.UnknownMethod", "No such method");
  } else if (strings(id) != registered_) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                               "unknown action");
  } else if (method == "setShortcutKeys") {
    last_setter_ = method;
    std::vector<int> wanted;
    GVariantIter* sequences = nullptr;
    g_variant_get_child(parameters, 1, "a(ai)", &sequences);
    GVariantIter* sequence = nullptr;
    // g_variant_iter_loop frees the inner iterator on each round, so only sequences is freed by
    // hand. Of each sequence the first key counts; an empty one leaves first at 0.
    while (g_variant_iter_loop(sequences, "(ai)", &sequence)) {
      int first = 0;
      (void)g_variant_iter_next(sequence, "i", &first);
      wanted.push_back(first);
    }
    g_variant_iter_free(sequences);
    GVariantBuilder answer;
    g_variant_builder_init(&answer, G_VARIANT_TYPE("a(ai)"));
    for (const int key : assign(wanted)) {
      g_variant_builder_open(&answer, G_VARIANT_TYPE("(ai)"));
      g_variant_builder_open(&answer, G_VARIANT_TYPE("ai"));
      // A sequence goes out as four numbers with unused places at 0. A granted key 65 becomes
      // [65,0,0,0], a taken one [0,0,0,0].
      for (int i = 0; i < 4; ++i) {
        g_variant_builder_add(&answer, "i", i == 0 ? key : 0);
      }
      g_variant_builder_close(&answer);
      g_variant_builder_close(&answer);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ai))", &answer));
  } else if (method == "setShortcut") {
    last_setter_ = method;
    GVariant* list = g_variant_get_child_value(parameters, 1);
    gsize count = 0;
    const auto* values =
        static_cast<const gint32*>(g_variant_get_fixed_array(list, &count, sizeof(gint32)));
    // values points into list, so the keys are copied into a vector before list is released.
    const std::vector<int> assigned = assign(std::vector<int>(values, values + count));
    g_variant_unref(list);
    g_dbus_method_invocation_return_value(
        invocation,
        g_variant_new("(@ai)", g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, assigned.data(),
                                                         assigned.size(), sizeof(gint32))));
  }
  g_variant_unref(id);
}

// Called with mutex_ held by on_call, so it takes no lock itself. The new keys replace the old
// ones, and a taken key becomes 0 in its place, so that the answer lines up with the request:
// wanted {65, 66} with 66 taken gives {65, 0}.
std::vector<int> FakeKGlobalAccel::assign(const std::vector<int>& wanted) {
  keys_.clear();
  for (const int key : wanted) {
    keys_.push_back(behaviour_.taken.contains(key) ? 0 : key);
  }
  inactive_ = false;
  return keys_;
}

std::vector<std::string> FakeKGlobalAccel::registered() const {
  const std::scoped_lock lock(mutex_);
  return registered_;
}

// Leaves out the zeros that assign stores for refused keys, so {65, 0} reads as {65}. The inactive
// state does not show here; inactive() tells it.
std::vector<int> FakeKGlobalAccel::keys() const {
  const std::scoped_lock lock(mutex_);
  std::vector<int> held;
  for (const int key : keys_) {
    if (key != 0) {
      held.push_back(key);
    }
  }
  return held;
}

// Empty until a setter has passed the checks in on_call; a refused call leaves the earlier name.
std::string FakeKGlobalAccel::last_setter() const {
  const std::scoped_lock lock(mutex_);
  return last_setter_;
}

bool FakeKGlobalAccel::inactive() const {
  const std::scoped_lock lock(mutex_);
  return inactive_;
}

// Broadcasts the signal from the calling thread. Neither name is compared with registered_, so a
// test can also send the key of a foreign action. The timestamp is monotonic time cut from
// microseconds to milliseconds.
void FakeKGlobalAccel::key(const std::string& component, const std::string& action, bool pressed) {
  service_.emit({}, "/component/tobrin", "org.kde.kglobalaccel.Component",
                pressed ? "globalShortcutPressed" : "globalShortcutReleased",
                g_variant_new("(ssx)", component.c_str(), action.c_str(),
                              static_cast<gint64>(g_get_monotonic_time() / 1000)));
}

}  // namespace tobrin::testing
