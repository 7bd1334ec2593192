// Xlib for the two requests a test makes of the X server itself: closing a
// window the way a window manager does, and reading its icon property.
#include "e2e/window_xlib.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>

namespace xtest {
namespace {

class Connection {
 public:
  explicit Connection(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
  ~Connection() {
    if (display_) XCloseDisplay(display_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Display* get() const { return display_; }

 private:
  Display* display_;
};

Window idOf(const std::string& window) {
  return static_cast<Window>(std::strtoul(window.c_str(), nullptr, 10));
}

}  // namespace

bool requestClose(const std::string& display, const std::string& window) {
  Connection x(display);
  if (!x.get() || window.empty()) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = idOf(window);
  event.xclient.message_type = XInternAtom(x.get(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x.get(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  Status sent = XSendEvent(x.get(), idOf(window), False, NoEventMask, &event);
  XSync(x.get(), False);
  return sent != 0;
}

IconSize iconSize(const std::string& display, const std::string& window) {
  Connection x(display);
  IconSize size;
  if (!x.get() || window.empty()) return size;
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  Atom icon = XInternAtom(x.get(), "_NET_WM_ICON", False);
  // Two items: the width and height that open the property.
  int result = XGetWindowProperty(x.get(), idOf(window), icon, 0, 2, False, XA_CARDINAL, &type, &format,
                                  &items, &after, &data);
  if (result == Success && data && format == 32 && items == 2) {
    // Format 32 properties arrive as an array of long.
    const long* values = reinterpret_cast<const long*>(data);
    size = IconSize{values[0], values[1]};
  }
  if (data) XFree(data);
  return size;
}

}  // namespace xtest
