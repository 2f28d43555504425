/*
 * Turns accelerators into keybinder grabs and key presses into calls of the handler. grab()
 * translates an accelerator to a keystring and keeps one Binding for it in bindings_; keybinder
 * gets a raw pointer to that Binding and hands it back to on_key(), which finds the owner and the
 * name to report through it. A Binding must therefore outlive its grab, and unbinding comes before
 * erasing. last_press_time() reads an atomic and, unlike the calls around it, does not check for
 * the main thread.
 */
#include "platform/linux/shortcut/hotkeys_x11.h"

#include <gdk/gdkx.h>
#include <keybinder.h>

#include <algorithm>
#include <vector>

#include "core/util/log.h"
#include "platform/linux/x11/accelerator_x11.h"

namespace tobrin::platform {

// Allocated on its own, so its address stays the same when the owning pointer moves into the map.
// While it is in bindings_, it has at least one accelerator.
struct X11Hotkeys::Binding {
  X11Hotkeys* owner = nullptr;
  std::vector<std::string> accelerators;  // the first one is reported
};

X11Hotkeys::X11Hotkeys() {
  keybinder_init();
  // Cooked accelerators resolve Shift+letter through the keymap and then
  // never match the press; the raw keysym does.
  keybinder_set_use_cooked_accelerators(FALSE);
}

X11Hotkeys::~X11Hotkeys() {
  // keybinder still holds pointers to the Bindings here, so the grabs end before the map is
  // destroyed.
  for (const auto& [keystring, binding] : bindings_) {
    keybinder_unbind(keystring.c_str(), &X11Hotkeys::on_key);
  }
}

void X11Hotkeys::set_handler(ports::HotkeyHandler handler) {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  handler_ = std::move(handler);
}

void X11Hotkeys::on_key(const char* /*keystring*/, void* data) {
  auto* binding = static_cast<Binding*>(data);
  X11Hotkeys* self = binding->owner;
  TOBRIN_DCHECK_ON_THREAD(self->main_thread_);
  const std::uint32_t time = keybinder_get_current_event_time();
  // Stored before the handler is called, so a handler that asks last_press_time() gets the time of
  // this very press.
  self->last_press_time_.store(time);
  // The press started a passive grab that lasts until the keys are up, and
  // meanwhile the focused application counts itself unfocused (its
  // accessible focus and selection are gone). Ending the grab now gives the
  // focus back before the selection is read.
  GdkDisplay* display = gdk_display_get_default();
  // The Xlib macros below are valid for an X11 display only.
  if (display != nullptr && GDK_IS_X11_DISPLAY(display)) {
    XUngrabKeyboard(GDK_DISPLAY_XDISPLAY(display), time);
    // Xlib buffers requests. Without the flush the handler could start reading the selection while
    // the server still has the grab.
    XFlush(GDK_DISPLAY_XDISPLAY(display));
  }
  // With two spellings on one grab the handler gets the one registered first; once that is
  // unregistered, the next moves to the front.
  if (self->handler_ && !binding->accelerators.empty()) {
    // keybinder reports presses only.
    self->handler_(binding->accelerators.front(), ports::KeyState::pressed);
  }
}

void X11Hotkeys::register_shortcut(std::string_view accelerator, ports::RegistrationDone done) {
  done(grab(accelerator) ? ports::Registration::registered : ports::Registration::taken);
}

ports::ShortcutSetup X11Hotkeys::setup() {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  return {
      .mechanism = ports::ShortcutMechanism::own_grab,
      .instructions = std::nullopt,
      .needs_agreement = false,
      .agreed = false,
      .status = bindings_.empty() ? ports::ShortcutStatus::not_held : ports::ShortcutStatus::held,
      .desktop_name = {}};
}

bool X11Hotkeys::grab(std::string_view accelerator) {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  const auto keystring = x11_keystring(accelerator);
  const std::string name(accelerator);
  if (!keystring) {
    util::log_failure(util::LogArea::shortcut, "a shortcut that X11 cannot grab");
    util::log_debug(util::LogArea::shortcut, [&] { return "not a key of X11: " + name; });
    return false;
  }
  // A second spelling joins the existing grab, since binding the keystring again is not needed. A
  // name registered twice is kept once, so one unregister removes it.
  if (auto found = bindings_.find(*keystring); found != bindings_.end()) {
    auto& names = found->second->accelerators;
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(name);
    }
    return true;
  }
  auto binding = std::make_unique<Binding>();
  binding->owner = this;
  binding->accelerators.push_back(name);
  // False when another client holds the grab (BadAccess).
  if (keybinder_bind(keystring->c_str(), &X11Hotkeys::on_key, binding.get()) == FALSE) {
    util::log_failure(util::LogArea::shortcut, "another application holds the shortcut");
    util::log_debug(util::LogArea::shortcut, [&] { return "grab refused: " + *keystring; });
    return false;
  }
  // Reached only after the grab succeeded; on a refusal the local pointer frees the Binding and
  // the map stays as it was.
  bindings_.emplace(*keystring, std::move(binding));
  return true;
}

// False if the keys have no X11 form or this exact spelling is not registered. With spellings A
// and B on one grab, removing A keeps the grab for B, and removing B then ends it.
bool X11Hotkeys::unregister_shortcut(std::string_view accelerator) {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  const auto keystring = x11_keystring(accelerator);
  if (!keystring) {
    return false;
  }
  const auto found = bindings_.find(*keystring);
  if (found == bindings_.end()) {
    return false;
  }
  auto& names = found->second->accelerators;
  const auto name = std::find(names.begin(), names.end(), accelerator);
  if (name == names.end()) {
    return false;
  }
  names.erase(name);
  if (names.empty()) {
    // Unbound first, as keybinder's user data points into the Binding that the erase frees.
    keybinder_unbind(keystring->c_str(), &X11Hotkeys::on_key);
    bindings_.erase(found);
  }
  return true;
}

std::optional<std::uint32_t> X11Hotkeys::last_press_time() const {
  const std::uint32_t time = last_press_time_.load();
  // Zero is the initial value and means that no press has come yet.
  if (time == 0) {
    return std::nullopt;
  }
  return time;
}

}  // namespace tobrin::platform
