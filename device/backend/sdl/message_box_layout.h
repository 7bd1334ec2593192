// Where the parts of the message box the device draws itself sit on the
// device screen: a box across the screen with a caption bar, the text
// wrapped to the box's width, and an OK button below it (pure arithmetic
// over a text measure, tested on its own).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/sdl/letterbox.h"

namespace device::sdl {

// The advance width of a UTF-8 string in device pixels.
using MeasureText = std::function<int(const std::string&)>;

// The lines of `text` at most `width` pixels wide: broken at spaces, at
// line breaks, and inside a word that is wider than a line on its own.
// Stops after `maxLines`.
std::vector<std::string> wrapText(std::string_view text, int width, const MeasureText& measure,
                                  size_t maxLines);

struct MessageBoxLayout {
  Box frame;       // the whole box
  Box captionBar;  // the caption, left-aligned in it
  Box body;        // where the text lines go, one every lineHeight pixels
  Box button;      // OK, centred below the text
  int lineHeight = 0;
  int padding = 0;                 // between the parts and around the text
  std::vector<std::string> lines;  // as many as fit on the screen
};

inline constexpr const char* kOkLabel = "OK";

MessageBoxLayout messageBoxLayout(int screenWidth, int screenHeight, std::string_view text, int lineHeight,
                                  const MeasureText& measure);

inline bool contains(const Box& box, int x, int y) {
  return x >= box.x && y >= box.y && x - box.x < box.w && y - box.y < box.h;
}

}  // namespace device::sdl
