#include "platform/linux/web/gl_drivers.h"

#include <dlfcn.h>

#include <cstdlib>

namespace tobrin::platform {
namespace {

constexpr const char* egl_vendor_files = "__EGL_VENDOR_LIBRARY_FILENAMES";
constexpr int egl_extensions = 0x3055;  // EGL_EXTENSIONS

}  // namespace

void keep_gl_drivers_out() {
  // NOLINTBEGIN(concurrency-mt-unsafe): one thread yet, as documented.
  setenv("GDK_GL", "disable", 0);  // a value of the user's stands
  if (std::getenv(egl_vendor_files) != nullptr) {
    return;
  }
  // The loader is libglvnd's: it loads its vendor list once, at the first
  // call that needs it, and keeps it. Another loader just ignores this.
  void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_GLOBAL);
  if (egl == nullptr) {
    return;
  }
  using QueryString = const char* (*)(void* display, int name);
  auto* query = reinterpret_cast<QueryString>(dlsym(egl, "eglQueryString"));
  if (query != nullptr) {
    setenv(egl_vendor_files, "", 1);
    (void)query(nullptr, egl_extensions);
    unsetenv(egl_vendor_files);
  }
  // The library stays loaded: WebKit uses it later, with the list kept.
  // NOLINTEND(concurrency-mt-unsafe)
}

}  // namespace tobrin::platform
