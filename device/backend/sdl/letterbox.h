// Where the device screen sits in the SDL window: a strip for the LED on
// top, the screen scaled to fit below it with its aspect kept (letterbox),
// and window points mapped back to device pixels.
#pragma once

namespace device::sdl {

struct Box {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

// Window pixels above the screen where LED 1 lights.
inline constexpr int kLedStrip = 16;

struct Layout {
  Box screen;  // the device screen, scaled
  Box led;     // the LED light in the strip
};

Layout layout(int windowWidth, int windowHeight, int screenWidth, int screenHeight);

struct DevicePoint {
  int x = 0;
  int y = 0;
  bool inside = false;  // the point was on the screen, not clamped to it
};
// A window point in device screen pixels, clamped to the screen. A press
// that is not `inside` is no touch at all (LED strip, bars, border); a drag
// that leaves the screen keeps the clamped point.
DevicePoint toDevice(const Layout& layout, double windowX, double windowY, int screenWidth, int screenHeight);

// The window's size for a zoom. Zoom 0: the largest that fits the desktop's
// usable area, a whole number from 2 up, 1 when the desktop is unknown.
Box windowSize(double zoom, int screenWidth, int screenHeight, int desktopWidth, int desktopHeight);

}  // namespace device::sdl
