// Keeps the GL drivers out of the program's own process. The program draws
// nothing with GL: GTK's GL is unused and the pages are drawn by the web
// process with compositing off. Yet GDK looks for GL visuals when the
// display opens, and WebKit opens an EGL display here: each maps Mesa's
// driver, whose relocated LLVM alone is about 8 MB of private memory.
#pragma once

namespace tobrin::platform {

// Before gtk_init() and before anything in this process uses EGL; while
// the process has one thread (it changes the environment). GDK's GL is
// turned off unless GDK_GL says otherwise; the EGL loader reads an empty
// vendor list now, once for this process, and the environment is given
// back at once, so the web process, which needs EGL, still finds its
// drivers. A user's own __EGL_VENDOR_LIBRARY_FILENAMES is left alone.
void keep_gl_drivers_out();

}  // namespace tobrin::platform
