// The start menu's geometry: the slide-in of the three buttons and their rest
// boxes, in layout units and pixels.
#pragma once

#include <cstdint>

inline constexpr int kMenuButtons = 3;

struct Box {
  int x;
  int y;
  int w;
  int h;
};

// The menu's vertical offset in layout units for a screen shape.
int menuOffset(int width, int height);
// Milliseconds of countdown at which button i comes to rest: 666, 333, 0.
int menuSlideThreshold(int i);
// Top of button i in layout units, drawn with countdown c on a screen of
// `height` pixels and menu offset m.
int menuButtonTop(int i, int c, int m, int height);
// Rest box of button i in pixels.
Box menuButtonBox(int i, int m, int scale);
