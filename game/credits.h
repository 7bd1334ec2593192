// The credits screen's lines, laid out for a screen.
#pragma once

#include <array>

#include <device/types.h>

struct PlacedText {
  const wchar_t* text;
  int x;  // centre
  int y;  // top
  COLORREF colour;
};

inline constexpr int kCreditLines = 13;

std::array<PlacedText, kCreditLines> creditsLayout(int width, int height, int scale);
