// The program: `run` registers the single-instance guard first, then the
// platform parts and the core's handlers, runs the setup step and the main
// loop, and answers the exit status.
#pragma once

#include "platform/linux/base/embedded_files.h"

namespace tobrin::app {

int run(int argc, char** argv, platform::EmbeddedFiles pages);

}  // namespace tobrin::app
