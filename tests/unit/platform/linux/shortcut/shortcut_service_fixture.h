// What the tests of a desktop's shortcut service share: the private session
// bus (scripts/with-desktop) and the key events the handler received.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ports/hotkeys.h"

namespace tobrin::testing {

struct KeyEvent {
  std::string accelerator;
  ports::KeyState state;
  bool operator==(const KeyEvent&) const = default;
};

class ShortcutServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus_, nullptr) << "run under scripts/with-desktop: no session bus";
  }
  void TearDown() override { g_object_unref(bus_); }

  // Every key event of `hotkeys` lands in events_.
  void record_events(ports::Hotkeys& hotkeys) {
    hotkeys.set_handler([this](const std::string& accelerator, ports::KeyState state) {
      events_.push_back({accelerator, state});
    });
  }

  GDBusConnection* bus_ = nullptr;
  std::vector<KeyEvent> events_;
};

}  // namespace tobrin::testing
