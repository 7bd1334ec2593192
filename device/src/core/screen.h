// The device screen: the framebuffer the backend shows, in the display's
// pixel format. The primary display surface draws straight into it.
#pragma once

#include <cstdint>
#include <string>

#include "backend/changed_rows.h"
#include "backend/pixel_view.h"

namespace device {

PixelView screen();
// The rows written since the last present; whatever writes the screen's
// pixels marks them here.
ChangedRows& screenChanges();
// Whether what shows the screen reads those rows: a window does, headless
// nothing does.
bool screenChangesRead();
// The primary surface changed: show it, and on the virtual clock step time.
void presentScreen();
bool savePng(const PixelView& pixels, const std::string& file);
// How many frames were presented since start (the idle test of the queue).
uint64_t presentCount();

}  // namespace device
