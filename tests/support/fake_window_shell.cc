#include "support/fake_window_shell.h"

#include <utility>

namespace tobrin::testing {

FakeWindowShell::FakeWindowShell() {
  windows_.emplace("popup", Window{false, {0, 0}, {360, 420}});
  windows_.emplace("panel", Window{false, {0, 0}, {340, 420}});
  windows_.emplace("settings", Window{false, {0, 0}, {520, 680}});
}

FakeWindowShell::Window* FakeWindowShell::find(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
}

ports::WindowResult FakeWindowShell::change(std::string_view label,
                                            const std::function<void(Window&)>& apply,
                                            Record entry) {
  {
    const std::lock_guard held(mutex_);
    Window* window = find(label);
    if (window == nullptr) {
      return tl::unexpected("no window " + std::string(label));
    }
    if (failing_.contains(label)) {
      return tl::unexpected("the window " + std::string(label) + " refused the operation");
    }
    apply(*window);
  }
  record(std::move(entry));
  return {};
}

bool FakeWindowShell::has_window(std::string_view label) {
  const std::lock_guard held(mutex_);
  return find(label) != nullptr;
}

ports::WindowResult FakeWindowShell::show(std::string_view label) {
  return change(label, [](Window& w) { w.visible = true; },
                {{"window", std::string(label)}, {"op", "show"}});
}

ports::WindowResult FakeWindowShell::hide(std::string_view label) {
  return change(label, [](Window& w) { w.visible = false; },
                {{"window", std::string(label)}, {"op", "hide"}});
}

ports::WindowResult FakeWindowShell::restore(std::string_view label) {
  return change(label, [](Window&) {}, {{"window", std::string(label)}, {"op", "restore"}});
}

ports::WindowResult FakeWindowShell::focus(std::string_view label) {
  return change(label, [](Window&) {}, {{"window", std::string(label)}, {"op", "focus"}});
}

tl::expected<bool, std::string> FakeWindowShell::is_visible(std::string_view label) {
  const std::lock_guard held(mutex_);
  const Window* window = find(label);
  if (window == nullptr) {
    return tl::unexpected(std::string("no such window"));
  }
  return window->visible;
}

tl::expected<geometry::Point, std::string> FakeWindowShell::position(std::string_view label) {
  const std::lock_guard held(mutex_);
  const Window* window = find(label);
  if (window == nullptr) {
    return tl::unexpected(std::string("no such window"));
  }
  return window->position;
}

tl::expected<geometry::Size, std::string> FakeWindowShell::size(std::string_view label) {
  const std::lock_guard held(mutex_);
  const Window* window = find(label);
  if (window == nullptr) {
    return tl::unexpected(std::string("no such window"));
  }
  return window->size;
}

ports::WindowResult FakeWindowShell::set_size(std::string_view label, geometry::Size size) {
  return change(
      label, [size](Window& w) { w.size = size; },
      {{"window", std::string(label)}, {"op", "size"}, {"w", size.width}, {"h", size.height}});
}

ports::WindowResult FakeWindowShell::set_position(std::string_view label,
                                                  geometry::Point position) {
  return change(
      label, [position](Window& w) { w.position = position; },
      {{"window", std::string(label)}, {"op", "position"}, {"x", position.x}, {"y", position.y}});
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
    regular_ = regular;
  }
  record({{"mode", regular ? "regular" : "accessory"}});
}

void FakeWindowShell::hide_application() {
  {
    const std::lock_guard held(mutex_);
    ++focus_yields_;
  }
  record({{"focus", "yield"}});
}

void FakeWindowShell::run_on_main(std::function<void()> task) {
  std::function<void(std::function<void()>)> dispatcher;
  {
    const std::lock_guard held(mutex_);
    dispatcher = dispatcher_;
  }
  if (dispatcher) {
    dispatcher(std::move(task));
  } else {
    task();
  }
}

void FakeWindowShell::request_exit(int status) {
  {
    const std::lock_guard held(mutex_);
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

void FakeWindowShell::place_window(std::string_view label, geometry::Point position,
                                   geometry::Size size) {
  const std::lock_guard held(mutex_);
  if (Window* window = find(label)) {
    window->position = position;
    window->size = size;
  }
}

void FakeWindowShell::remove_window(std::string_view label) {
  const std::lock_guard held(mutex_);
  if (auto it = windows_.find(label); it != windows_.end()) {
    windows_.erase(it);
  }
}

void FakeWindowShell::fail_window(std::string_view label, bool fail) {
  const std::lock_guard held(mutex_);
  if (fail) {
    failing_.emplace(label);
  } else if (auto it = failing_.find(label); it != failing_.end()) {
    failing_.erase(it);
  }
}

void FakeWindowShell::set_dispatcher(std::function<void(std::function<void()>)> dispatcher) {
  const std::lock_guard held(mutex_);
  dispatcher_ = std::move(dispatcher);
}

std::optional<FakeWindowShell::Window> FakeWindowShell::window(std::string_view label) const {
  const std::lock_guard held(mutex_);
  auto it = windows_.find(label);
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
