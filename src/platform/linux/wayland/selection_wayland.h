// The two selections data-control shares.
#pragma once

namespace tobrin::platform::wayland {

enum class Selection { clipboard, primary };

}  // namespace tobrin::platform::wayland
