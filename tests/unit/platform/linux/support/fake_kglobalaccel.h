// KDE's global shortcut service of the test's own (org.kde.kglobalaccel on
// the session bus), answering as kglobalacceld does: setShortcutKeys and
// setShortcut give the action the keys nobody else holds and answer with
// an empty sequence in the place of a taken one; presses are the
// component's globalShortcutPressed/Released.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "fake_bus_service.h"

namespace tobrin::testing {

class FakeKGlobalAccel {
 public:
  struct Behaviour {
    bool keys_setter = true;    // setShortcutKeys (Plasma 6, Frameworks 5.90 on)
    bool legacy_setter = true;  // setShortcut (gone from Plasma 6)
    std::set<int> taken;        // Qt key codes other actions hold
  };

  explicit FakeKGlobalAccel(Behaviour behaviour);

  // The action id of the last doRegister (component, action, names).
  std::vector<std::string> registered() const;
  // The keys the action holds now, and which setter gave them.
  std::vector<int> keys() const;
  std::string last_setter() const;
  bool inactive() const;
  // The compositor's press (true) or release of `action` of `component`.
  void key(const std::string& component, const std::string& action, bool pressed);

 private:
  void on_call(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation);
  std::vector<int> assign(const std::vector<int>& wanted);

  Behaviour behaviour_;
  mutable std::mutex mutex_;
  std::vector<std::string> registered_;
  std::vector<int> keys_;
  std::string last_setter_;
  bool inactive_ = false;
  // Last, so it is the first to go: its thread runs the handlers that
  // read the members above.
  FakeBusService service_;
};

}  // namespace tobrin::testing
