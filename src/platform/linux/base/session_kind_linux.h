// The desktop session this process runs in, from its environment.
#pragma once

#include "platform/linux/rules/desktop_session.h"

namespace tobrin::platform {

platform::DesktopSession current_desktop_session();

}  // namespace tobrin::platform
