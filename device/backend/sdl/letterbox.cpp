// Letterbox geometry of the SDL window (pure arithmetic, tested on its own).
#include "backend/sdl/letterbox.h"

#include <algorithm>
#include <cmath>

namespace device::sdl {

Layout layout(int windowWidth, int windowHeight, int screenWidth, int screenHeight) {
  Layout l;
  int areaW = std::max(windowWidth, 1);
  int areaH = std::max(windowHeight - kLedStrip, 1);
  // The smaller ratio lets both sides fit. A 240 x 400 screen in a 480 x 816 window has 800 rows
  // below the strip, so the scale is 2 and the screen lands at (0, 16).
  double scale =
      std::min(static_cast<double>(areaW) / screenWidth, static_cast<double>(areaH) / screenHeight);
  l.screen.w = std::max(1, static_cast<int>(std::lround(screenWidth * scale)));
  l.screen.h = std::max(1, static_cast<int>(std::lround(screenHeight * scale)));
  l.screen.x = (areaW - l.screen.w) / 2;
  l.screen.y = kLedStrip + (areaH - l.screen.h) / 2;
  int light = kLedStrip / 2;
  // With a strip of 16 the light is 8 square, 4 from the top, and has 16 pixels free to its right.
  l.led = Box{areaW - light * 3, (kLedStrip - light) / 2, light, light};
  return l;
}

DevicePoint toDevice(const Layout& l, double windowX, double windowY, int screenWidth, int screenHeight) {
  double fx = (windowX - l.screen.x) * screenWidth / l.screen.w;
  double fy = (windowY - l.screen.y) * screenHeight / l.screen.h;
  auto clampTo = [](double v, int size) {
    if (!(v >= 0)) return 0;  // also NaN
    // The last pixel is size - 1, so a point on or past the far edge still gives a valid index.
    return static_cast<int>(std::min(std::floor(v), static_cast<double>(size - 1)));
  };
  // Judged on the unclamped values, since after clamping every point would seem to be on the
  // screen.
  bool inside = fx >= 0 && fy >= 0 && fx < screenWidth && fy < screenHeight;
  return DevicePoint{clampTo(fx, screenWidth), clampTo(fy, screenHeight), inside};
}

Box windowSize(double zoom, int screenWidth, int screenHeight, int desktopWidth, int desktopHeight) {
  if (zoom <= 0) {
    zoom = 1;
    if (desktopWidth > 0 && desktopHeight > kLedStrip) {
      // For a 240 x 400 screen on a 1920 x 1056 desktop the ratios are 8 and 2.6; 2.6 is cut to 2
      // and the window becomes 480 x 816.
      zoom = std::min(static_cast<double>(desktopWidth) / screenWidth,
                      static_cast<double>(desktopHeight - kLedStrip) / screenHeight);
      // Whole multiples stay sharp once there is room for two.
      if (zoom >= 2) zoom = std::floor(zoom);
    }
  }
  int w = std::max(1, static_cast<int>(std::lround(screenWidth * zoom)));
  int h = std::max(1, static_cast<int>(std::lround(screenHeight * zoom)));
  return Box{0, 0, w, h + kLedStrip};
}

}  // namespace device::sdl
