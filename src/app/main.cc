#include "app/run.h"
#include "platform/linux/base/embedded_files.h"

namespace tobrin::platform {
// The pages under pages/, compiled in (generated at build time).
EmbeddedFiles app_page_files();
}  // namespace tobrin::platform

int main(int argc, char** argv) {
  return tobrin::app::run(argc, argv, tobrin::platform::app_page_files());
}
