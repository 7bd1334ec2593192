// The X server's own word on when a window is shown: its MapNotify, read
// through Xlib, in place of a client asked again and again.
#include "support/x_server.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <strings.h>

#include <chrono>

namespace xtest {
namespace {

bool ofClass(Display* display, Window window, const std::string& windowClass) {
  XClassHint hint{};
  if (!XGetClassHint(display, window, &hint)) return false;
  bool match = (hint.res_name && strcasecmp(hint.res_name, windowClass.c_str()) == 0) ||
               (hint.res_class && strcasecmp(hint.res_class, windowClass.c_str()) == 0);
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return match;
}

// A shown window of the class anywhere in the tree under `parent` (under a
// window manager the program's window sits inside the manager's frame).
Window shownOfClass(Display* display, Window parent, const std::string& windowClass) {
  Window root = 0, up = 0, *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
      continue;
    found = ofClass(display, children[i], windowClass) ? children[i]
                                                       : shownOfClass(display, children[i], windowClass);
  }
  if (children) XFree(children);
  return found;
}

// Map events of the root's children and of their children: a window
// manager's frame and the program's window inside it.
void listen(Display* display) {
  Window rootWindow = DefaultRootWindow(display);
  XSelectInput(display, rootWindow, SubstructureNotifyMask);
  Window root = 0, up = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, rootWindow, &root, &up, &children, &count)) return;
  for (unsigned int i = 0; i < count; ++i) XSelectInput(display, children[i], SubstructureNotifyMask);
  if (children) XFree(children);
}

// A window that goes away between two requests is expected here, not fatal.
int ignoreErrors(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

std::string waitForMappedWindow(const std::string& display, const std::string& windowClass, int timeoutMs) {
  Display* x = XOpenDisplay(display.c_str());
  if (!x) return {};
  XErrorHandler previous = XSetErrorHandler(ignoreErrors);
  // Listening before looking: a window mapped in between is then either
  // found shown or reported by its event.
  listen(x);
  XSync(x, False);
  Window found = shownOfClass(x, DefaultRootWindow(x), windowClass);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!found) {
    if (XPending(x) == 0) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd wait{ConnectionNumber(x), POLLIN, 0};
      poll(&wait, 1, static_cast<int>(left.count()));
      continue;
    }
    XEvent event;
    XNextEvent(x, &event);
    if (event.type == CreateNotify && event.xcreatewindow.parent == DefaultRootWindow(x))
      XSelectInput(x, event.xcreatewindow.window, SubstructureNotifyMask);
    if (event.type == MapNotify) found = shownOfClass(x, DefaultRootWindow(x), windowClass);
  }
  XSetErrorHandler(previous);
  XCloseDisplay(x);
  return found ? std::to_string(found) : std::string();
}

}  // namespace xtest
