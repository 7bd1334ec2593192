// A view of pixels in the display's format: the device screen, a surface or
// a bitmap, as the blitter, GDI and the backends read and write them.
#pragma once

#include <cstdint>

namespace device {

struct PixelView {
  uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;          // bytes per row
  int bitsPerPixel = 16;  // 16: RGB565, 32: XRGB8888
};

}  // namespace device
