// Screenshots as PNG files, written directly: 8-bit RGB rows from the
// screen's RGB565 or XRGB8888, compressed for speed rather than size (a
// 480 x 800 screen in a few milliseconds).
#pragma once

#include <string>

#include "backend/backend.h"

namespace device {

bool writePng(const PixelView& pixels, const std::string& file);

}  // namespace device
