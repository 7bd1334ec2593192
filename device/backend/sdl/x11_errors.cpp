// The X error filter, installed through the Xlib that SDL loads at run time,
// so that the device neither links Xlib nor needs it under Wayland.
#include "backend/sdl/x11_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <dlfcn.h>

namespace device::sdl {
namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler);

ErrorHandler gPrevious = nullptr;

int filter(Display* display, XErrorEvent* error) {
  // The wake-up's window is gone: there is nothing left to wake. Nor, under
  // a window manager, is there a place to translate for a window that was
  // moved just before it was destroyed.
  if (error->error_code == BadWindow &&
      (error->request_code == X_SendEvent || error->request_code == X_TranslateCoords))
    return 0;
  return gPrevious ? gPrevious(display, error) : 0;
}

}  // namespace

void dropWakeupErrors() {
  static bool installed = false;
  if (installed) return;
  // Kept loaded: SDL's own dlopen of it finds this one.
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
  if (!xlib) return;
  auto set = reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler"));
  if (!set) return;
  gPrevious = set(filter);
  installed = true;
}

}  // namespace device::sdl
