// Decoding .bmp (SDL2_image) and .jpg (TurboJPEG) pictures into pixels of
// the device's formats. The dimensions are checked before anything is
// allocated; a truncated or corrupt file gives no picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <device/types.h>

namespace device::imaging {

struct Picture {
  int width = 0, height = 0, bitsPerPixel = 16, pitch = 0;
  std::vector<uint8_t> pixels;
};

inline constexpr int kMaxSide = 16384;
inline constexpr int64_t kMaxPixels = 16 * 1024 * 1024;
inline constexpr int64_t kMaxFileBytes = 64 * 1024 * 1024;

bool decodeImage(const uint8_t* data, size_t size, int bitsPerPixel, Picture& out);
// `file` is a device path.
bool loadImageFile(LPCWSTR file, int bitsPerPixel, Picture& out);

}  // namespace device::imaging
