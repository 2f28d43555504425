// The window layer in memory: the three windows (hidden, at their sizes of
// creation), displays in device pixels, a pointer, the application's mode and
// its exit. Records every operation that changes something:
//   {"window":L,"op":"show"|"hide"|"focus"|"restore"}
//   {"window":L,"op":"size","w":W,"h":H}, {"window":L,"op":"position","x":X,"y":Y}
//   {"mode":"regular"|"accessory"}, {"focus":"yield"} (hide_application),
//   {"exit":STATUS}
// run_on_main runs the task at once on the calling thread unless a
// dispatcher is set (the harness hands it to its main loop).
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/ports/window_shell.h"
#include "support/recording_fake.h"

namespace tobrin::testing {

class FakeWindowShell final : public ports::WindowShell, public RecordingFake {
 public:
  struct Window {
    bool visible = false;
    geometry::Point position;
    geometry::Size size;
  };

  FakeWindowShell();

  bool has_window(ports::WindowId id) override;
  ports::WindowResult show(ports::WindowId id) override;
  ports::WindowResult hide(ports::WindowId id) override;
  ports::WindowResult restore(ports::WindowId id) override;
  ports::WindowResult focus(ports::WindowId id) override;
  tl::expected<bool, std::string> is_visible(ports::WindowId id) override;
  tl::expected<geometry::Point, std::string> position(ports::WindowId id) override;
  tl::expected<geometry::Size, std::string> size(ports::WindowId id) override;
  ports::WindowResult set_size(ports::WindowId id, geometry::Size size) override;
  ports::WindowResult set_position(ports::WindowId id, geometry::Point position) override;
  std::vector<geometry::PixelDisplay> displays() override;
  std::optional<geometry::PixelPoint> pointer_position() override;
  std::optional<double> main_display_scale() override;
  void set_regular_mode(bool regular) override;
  void hide_application() override;
  void run_on_main(std::function<void()> task) override;
  void request_exit(int status) override;

  // Set-up, as the desktop or the user would change things.
  void set_displays(std::vector<geometry::PixelDisplay> displays);
  void set_pointer(std::optional<geometry::PixelPoint> pointer);
  void set_main_scale(std::optional<double> scale);
  // The user moved or resized a window (not recorded).
  void place_window(ports::WindowId id, geometry::Point position, geometry::Size size);
  void remove_window(ports::WindowId id);
  // Every show, hide, size and position of the window fails.
  void fail_window(ports::WindowId id, bool fail);
  void set_dispatcher(std::function<void(std::function<void()>)> dispatcher);

  std::optional<Window> window(ports::WindowId id) const;
  std::optional<bool> regular_mode() const;
  int focus_yields() const;
  std::optional<int> exit_status() const;

 private:
  // The window, or nullptr; the mutex must be held.
  Window* find(ports::WindowId id);
  ports::WindowResult change(ports::WindowId id, const std::function<void(Window&)>& apply,
                             Record entry);

  mutable std::mutex mutex_;
  std::map<ports::WindowId, Window> windows_;
  std::set<ports::WindowId> failing_;
  std::vector<geometry::PixelDisplay> displays_;
  std::optional<geometry::PixelPoint> pointer_;
  std::optional<double> main_scale_ = 1.0;
  std::optional<bool> regular_;
  int focus_yields_ = 0;
  std::optional<int> exit_status_;
  std::function<void(std::function<void()>)> dispatcher_;
};

}  // namespace tobrin::testing
