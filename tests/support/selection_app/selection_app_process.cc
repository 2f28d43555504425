/*
 * Runs the selection test application as a child process and reads its standard output through a
 * pipe, and uses short-lived Xlib connections to look for a window manager, measure a window and
 * ask for its activation. The constructor spawns the child, wait_ready reads lines until one
 * carries the window id, and that id is what window_rect and activate_window take. Both
 * constructors call prepare_xlib first; the two free window functions leave that to their caller.
 */
#include "tests/support/selection_app/selection_app_process.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <thread>

extern char** environ;  // NOLINT

namespace tobrin::testing {
namespace {

int ignore_x_error(Display* /*display*/, XErrorEvent* /*error*/) {
  return 0;
}

// Returns the child's pid, or -1 when it could not be started. A negative stdout_fd leaves the
// child on the parent's standard output.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
            int stdout_fd) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) {
    args.push_back(const_cast<char*>(a.c_str()));  // NOLINT
  }
  args.push_back(nullptr);
  // Extra entries go ahead of the inherited ones, so a lookup that takes the first match finds
  // them even when the parent sets the same name.
  std::vector<std::string> env_strings(extra_env);
  for (char** e = environ; *e != nullptr; ++e) {  // NOLINT
    env_strings.emplace_back(*e);
  }
  std::vector<char*> env;
  env.reserve(env_strings.size() + 1);
  // Pointers are taken only once env_strings is complete, because growing it could move the
  // strings.
  for (std::string& e : env_strings) {
    env.push_back(e.data());
  }
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdout_fd >= 0) {
    // The duplicate loses close-on-exec, so it survives into the child while the pipe's own
    // descriptors close there.
    posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
  }
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data()) != 0) {
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void stop(pid_t pid) {
  // A failed spawn leaves -1, which kill would take as every process it may signal.
  if (pid > 0) {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
  }
}

bool window_manager_present(Display* display) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                        XA_WINDOW, &type, &format, &count, &after, &data);
  // A missing property also gives Success, but with a count of 0.
  const bool present = status == Success && count == 1;
  if (data != nullptr) {
    XFree(data);
  }
  return present;
}

}  // namespace

void prepare_xlib() {
  static const bool prepared = [] {
    XInitThreads();
    XSetErrorHandler(ignore_x_error);
    return true;
  }();
  (void)prepared;
}

SelectionAppProcess::SelectionAppProcess(const std::vector<std::string>& args, bool accessibility) {
  prepare_xlib();
  int fds[2] = {-1, -1};  // NOLINT
  if (pipe2(fds, O_CLOEXEC) != 0) {
    return;
  }
  std::vector<std::string> argv = {TOBRIN_SELECTION_APP_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env;
  if (!accessibility) {
    env.emplace_back("NO_AT_BRIDGE=1");
  }
  pid_ = spawn(argv, env, fds[1]);
  // With the write end still open here, read would never report the end of output after the child
  // exits.
  close(fds[1]);
  out_ = fds[0];
}

SelectionAppProcess::~SelectionAppProcess() {
  stop(pid_);
  if (out_ >= 0) {
    close(out_);
  }
}

// Text after the first newline stays in buffer_: a chunk "ready 5\nkey a\n" gives "ready 5" now
// and "key a" on the next call without touching the pipe. Gives nullopt on timeout, end of output
// or a pipe that was never opened.
std::optional<std::string> SelectionAppProcess::read_line(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (const auto newline = buffer_.find('\n'); newline != std::string::npos) {
      std::string line = buffer_.substr(0, newline);
      buffer_.erase(0, newline + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || out_ < 0) {
      return std::nullopt;
    }
    pollfd fd{.fd = out_, .events = POLLIN, .revents = 0};
    if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
      continue;
    }
    char chunk[4096];  // NOLINT
    const ssize_t got = read(out_, chunk, sizeof chunk);
    if (got <= 0) {
      return std::nullopt;
    }
    buffer_.append(chunk, static_cast<std::size_t>(got));  // NOLINT
  }
}

// One deadline covers all lines together, and lines before the "ready " one are dropped. "ready
// 0", printed without an X11 window, looks the same as a timeout.
unsigned long SelectionAppProcess::wait_ready(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto line = read_line(std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()));
    if (!line) {
      return 0;
    }
    if (line->rfind("ready ", 0) == 0) {
      return std::stoul(line->substr(6));
    }
  }
  return 0;
}

WindowManager::WindowManager() {
  prepare_xlib();
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return;
  }
  if (window_manager_present(display)) {
    running_ = true;
  } else {
    pid_ = spawn({"openbox", "--sm-disable"}, {}, -1);
    // Waits up to 100 times 50 ms, about 5 seconds, for the property to appear. A window manager
    // found earlier leaves pid_ at -1, so the destructor does not stop it.
    for (int i = 0; i < 100 && pid_ > 0; ++i) {
      if (window_manager_present(display)) {
        running_ = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  XCloseDisplay(display);
}

WindowManager::~WindowManager() {
  stop(pid_);
}

std::optional<WindowRect> window_rect(unsigned long xid) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return std::nullopt;
  }
  std::optional<WindowRect> rect;
  XWindowAttributes attributes{};
  Window child = None;
  int x = 0;
  int y = 0;
  // The attributes give a position relative to the parent, which may be a window manager's frame,
  // so the window's own 0,0 is translated to the root instead.
  if (XGetWindowAttributes(display, xid, &attributes) != 0 &&
      XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &x, &y, &child) != 0) {
    rect = WindowRect{x, y, attributes.width, attributes.height};
  }
  XCloseDisplay(display);
  return rect;
}

void activate_window(unsigned long xid) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return;
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xid;
  event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;  // a pager: the request comes from the user
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  // Returns once the server has handled the event, which can be before the focus has moved.
  XSync(display, False);
  XCloseDisplay(display);
}

}  // namespace tobrin::testing
