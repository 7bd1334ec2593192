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

// A top-level window of the class that is shown already.
Window shownOfClass(Display* display, const std::string& windowClass) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
        ofClass(display, children[i], windowClass))
      found = children[i];
  }
  if (children) XFree(children);
  return found;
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
  XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
  XSync(x, False);
  Window found = shownOfClass(x, windowClass);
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
    if (event.type == MapNotify && ofClass(x, event.xmap.window, windowClass)) found = event.xmap.window;
  }
  XSetErrorHandler(previous);
  XCloseDisplay(x);
  return found ? std::to_string(found) : std::string();
}

}  // namespace xtest
