/*
 * Keeps the last scheme read from the source and passes on changes: the source's handler causes a
 * fresh read, and listeners hear of it only when the value differs.
 */
#include "core/desktop/appearance.h"

#include <utility>

namespace tobrin::desktop {

std::string_view color_scheme_name(ColorScheme scheme) {
  return scheme == ColorScheme::dark ? "dark" : "light";
}

AppearanceFollower::AppearanceFollower(ports::AppearanceSource& source)
    : source_(source), current_(source.read()) {
  source_.set_change_handler([this] { reread(); });
}

AppearanceFollower::~AppearanceFollower() {
  // The handler captures this, so it must be gone before the follower is.
  source_.set_change_handler({});
}

void AppearanceFollower::follow(Listener listener) {
  listener(current_);
  listeners_.push_back(std::move(listener));
}

void AppearanceFollower::reread() {
  const ColorScheme next = source_.read();
  if (next == current_) {
    return;
  }
  // Stored before the listeners run, so current() agrees with what they are told.
  current_ = next;
  for (const auto& listener : listeners_) {
    listener(current_);
  }
}

}  // namespace tobrin::desktop
