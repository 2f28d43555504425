// The desktop session this process runs in, from its environment.
#pragma once

#include "core/desktop/desktop_session.h"

namespace tobrin::platform {

desktop::DesktopSession current_desktop_session();

}  // namespace tobrin::platform
