// The two pixel formats of the device (RGB565 and XRGB8888): colour values to
// raw pixels and back, and single-pixel access on a pixel view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <device/types.h>

#include "backend/pixel_view.h"

namespace device::gfx {

inline int bytesPerPixel(int bitsPerPixel) {
  return bitsPerPixel == 32 ? 4 : 2;
}

// The raw value of `color` (0x00BBGGRR) in the format; the unused byte of
// XRGB8888 is 0.
inline uint32_t colorToPixel(COLORREF color, int bitsPerPixel) {
  uint32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  if (bitsPerPixel == 32) return (r << 16) | (g << 8) | b;
  return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
}

// The colour of a raw value; RGB565 channels are widened by repeating their
// top bits, so white stays white and black black.
inline COLORREF pixelToColor(uint32_t pixel, int bitsPerPixel) {
  uint32_t r, g, b;
  if (bitsPerPixel == 32) {
    r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
  } else {
    uint32_t r5 = (pixel >> 11) & 0x1F, g6 = (pixel >> 5) & 0x3F, b5 = pixel & 0x1F;
    r = (r5 << 3) | (r5 >> 2), g = (g6 << 2) | (g6 >> 4), b = (b5 << 3) | (b5 >> 2);
  }
  return r | (g << 8) | (b << 16);
}

// Keeps the low bits a pixel of the format holds.
inline uint32_t truncatePixel(uint32_t value, int bitsPerPixel) {
  return bitsPerPixel == 32 ? value : (value & 0xFFFF);
}

inline bool contains(const PixelView& view, int x, int y) {
  return view.pixels && x >= 0 && y >= 0 && x < view.width && y < view.height;
}

inline uint8_t* pixelAddress(const PixelView& view, int x, int y) {
  return view.pixels + static_cast<std::ptrdiff_t>(y) * view.pitch +
         static_cast<std::ptrdiff_t>(x) * bytesPerPixel(view.bitsPerPixel);
}

// The caller checks `contains` first.
inline uint32_t readPixel(const PixelView& view, int x, int y) {
  const uint8_t* p = pixelAddress(view, x, y);
  if (view.bitsPerPixel == 32) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

inline void writePixel(const PixelView& view, int x, int y, uint32_t value) {
  uint8_t* p = pixelAddress(view, x, y);
  if (view.bitsPerPixel == 32) {
    std::memcpy(p, &value, 4);
    return;
  }
  uint16_t v = static_cast<uint16_t>(value);
  std::memcpy(p, &v, 2);
}

}  // namespace device::gfx
