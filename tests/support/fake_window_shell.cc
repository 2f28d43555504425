/*
 * Operations on a window go through change(), which looks it up, applies the edit under the mutex
 * and then records the entry. Queries read the same state under that mutex, and the set-up calls
 * alter it without leaving a record. Records are written, and main-loop tasks run, after the mutex
 * is released.
 */
#include "support/fake_window_shell.h"

#include <utility>

namespace tobrin::testing {
namespace {

std::string label(ports::WindowId id) {
  return std::string(ports::window_label(id));
}

}  // namespace

FakeWindowShell::FakeWindowShell() {
  windows_.emplace(ports::WindowId::popup, Window{false, {0, 0}, {360, 420}});
  windows_.emplace(ports::WindowId::panel, Window{false, {0, 0}, {340, 420}});
  windows_.emplace(ports::WindowId::settings, Window{false, {0, 0}, {520, 680}});
}

FakeWindowShell::Window* FakeWindowShell::find(ports::WindowId id) {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : &it->second;
}

// A missing or failing window returns an error before apply runs, so a refused operation changes
// nothing and leaves no record. apply runs with the mutex held and must not call the shell's
// locking methods.
ports::WindowResult FakeWindowShell::change(ports::WindowId id,
                                            const std::function<void(Window&)>& apply,
                                            Record entry) {
  {
    const std::lock_guard held(mutex_);
    Window* window = find(id);
    if (window == nullptr) {
      return tl::unexpected("no window " + label(id));
    }
    if (failing_.contains(id)) {
      return tl::unexpected("the window " + label(id) + " refused the operation");
    }
    apply(*window);
  }
  record(std::move(entry));
  return {};
}

bool FakeWindowShell::has_window(ports::WindowId id) {
  const std::lock_guard held(mutex_);
  return find(id) != nullptr;
}

ports::WindowResult FakeWindowShell::show(ports::WindowId id) {
  return change(id, [](Window& w) { w.visible = true; }, {{"window", label(id)}, {"op", "show"}});
}

ports::WindowResult FakeWindowShell::hide(ports::WindowId id) {
  return change(id, [](Window& w) { w.visible = false; }, {{"window", label(id)}, {"op", "hide"}});
}

ports::WindowResult FakeWindowShell::restore(ports::WindowId id) {
  // The empty edit still goes through the checks and the record, but a hidden window stays hidden.
  return change(id, [](Window&) {}, {{"window", label(id)}, {"op", "restore"}});
}

ports::WindowResult FakeWindowShell::focus(ports::WindowId id) {
  // Focus is only recorded, not kept as state, and succeeds on a hidden window too.
  return change(id, [](Window&) {}, {{"window", label(id)}, {"op", "focus"}});
}

tl::expected<bool, std::string> FakeWindowShell::is_visible(ports::WindowId id) {
  // Queries do not look at failing_: a window told to fail still reports its visibility, position
  // and size, and only a removed one gives an error.
  const std::lock_guard held(mutex_);
  const Window* window = find(id);
  if (window == nullptr) {
    return tl::unexpected(std::string("no such window"));
  }
  return window->visible;
}

tl::expected<geometry::Point, std::string> FakeWindowShell::position(ports::WindowId id) {
  const std::lock_guard held(mutex_);
  const Window* window = find(id);
  if (window == nullptr) {
    return tl::unexpected(std::string("no such window"));
  }
  return window->position;
}

tl::expected<geometry::Size, std::string> FakeWindowShell::size(ports::WindowId id) {
  const std::lock_guard held(mutex_);
  const Window* window = find(id);
  if (window == nullptr) {
    return tl::unexpected(std::string("no such window"));
  }
  return window->size;
}

ports::WindowResult FakeWindowShell::set_size(ports::WindowId id, geometry::Size size) {
  return change(id, [size](Window& w) { w.size = size; },
                {{"window", label(id)}, {"op", "size"}, {"w", size.width}, {"h", size.height}});
}

ports::WindowResult FakeWindowShell::set_position(ports::WindowId id, geometry::Point position) {
  return change(id, [position](Window& w) { w.position = position; },
                {{"window", label(id)}, {"op", "position"}, {"x", position.x}, {"y", position.y}});
}

std::vector<geometry::PixelDisplay> FakeWindowShell::displays() {
  const std::lock_guard held(mutex_);
  return displays_;
}

std::optional<geometry::PixelPoint> FakeWindowShell::pointer_position() {
  const std::lock_guard held(mutex_);
  return pointer_;
}

std::optional<double> FakeWindowShell::main_display_scale() {
  const std::lock_guard held(mutex_);
  return main_scale_;
}

void FakeWindowShell::set_regular_mode(bool regular) {
  {
    const std::lock_guard held(mutex_);
    // Empty until the first call, so regular_mode() can tell a mode that was never set from
    // accessory.
    regular_ = regular;
  }
  record({{"mode", regular ? "regular" : "accessory"}});
}

void FakeWindowShell::hide_application() {
  {
    const std::lock_guard held(mutex_);
    // Only the count and the record change; the windows keep their visibility.
    ++focus_yields_;
  }
  record({{"focus", "yield"}});
}

void FakeWindowShell::run_on_main(std::function<void()> task) {
  std::function<void(std::function<void()>)> dispatcher;
  {
    const std::lock_guard held(mutex_);
    // Copied out so that neither the dispatcher nor the task runs under the mutex. A task that
    // calls show() or another method here would otherwise deadlock.
    dispatcher = dispatcher_;
  }
  if (dispatcher) {
    // When the task runs is now up to the dispatcher, so it may not have finished when this call
    // returns.
    dispatcher(std::move(task));
  } else {
    task();
  }
}

void FakeWindowShell::request_exit(int status) {
  {
    const std::lock_guard held(mutex_);
    // The status is just stored and the call returns normally; a second request overwrites the
    // first.
    exit_status_ = status;
  }
  record({{"exit", status}});
}

void FakeWindowShell::set_displays(std::vector<geometry::PixelDisplay> displays) {
  const std::lock_guard held(mutex_);
  displays_ = std::move(displays);
}

void FakeWindowShell::set_pointer(std::optional<geometry::PixelPoint> pointer) {
  const std::lock_guard held(mutex_);
  pointer_ = pointer;
}

void FakeWindowShell::set_main_scale(std::optional<double> scale) {
  const std::lock_guard held(mutex_);
  main_scale_ = scale;
}

void FakeWindowShell::place_window(ports::WindowId id, geometry::Point position,
                                   geometry::Size size) {
  const std::lock_guard held(mutex_);
  // An id that has been removed is ignored. The move also works on a window marked as failing,
  // since it bypasses change().
  if (Window* window = find(id)) {
    window->position = position;
    window->size = size;
  }
}

// Later operations and queries on the id report an error. Windows are added only in the
// constructor, so a removed one does not come back.
void FakeWindowShell::remove_window(ports::WindowId id) {
  const std::lock_guard held(mutex_);
  if (auto it = windows_.find(id); it != windows_.end()) {
    windows_.erase(it);
  }
}

void FakeWindowShell::fail_window(ports::WindowId id, bool fail) {
  const std::lock_guard held(mutex_);
  if (fail) {
    // A set, not a count: one call with false undoes any number of calls with true. The mark
    // refuses restore and focus as well, because they also go through change().
    failing_.emplace(id);
  } else if (auto it = failing_.find(id); it != failing_.end()) {
    failing_.erase(it);
  }
}

void FakeWindowShell::set_dispatcher(std::function<void(std::function<void()>)> dispatcher) {
  const std::lock_guard held(mutex_);
  // An empty function brings back running tasks directly on the calling thread.
  dispatcher_ = std::move(dispatcher);
}

std::optional<FakeWindowShell::Window> FakeWindowShell::window(ports::WindowId id) const {
  const std::lock_guard held(mutex_);
  // Searches the map itself because find() is not const. The result is a copy, so it stays valid
  // after the lock is released but does not follow later changes.
  auto it = windows_.find(id);
  if (it == windows_.end()) {
    return std::nullopt;
  }
  return it->second;
}

std::optional<bool> FakeWindowShell::regular_mode() const {
  const std::lock_guard held(mutex_);
  return regular_;
}

int FakeWindowShell::focus_yields() const {
  const std::lock_guard held(mutex_);
  return focus_yields_;
}

std::optional<int> FakeWindowShell::exit_status() const {
  const std::lock_guard held(mutex_);
  return exit_status_;
}

}  // namespace tobrin::testing
