// The device's one typeface (sans-serif found through fontconfig, DejaVu Sans
// on Debian) through SDL2_ttf: open faces by size and weight, measure strings
// and render their anti-aliased coverage, with a small cache of rendered
// strings since a program draws the same few texts every frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace device::text {

struct FontSpec {
  int emPixels = 22;  // SDL2_ttf's size: 11 gives a 13-pixel cell, 22 a 26-pixel one
  bool bold = false;
  bool operator==(const FontSpec&) const = default;
};

// The default font for a screen `screenWidth` pixels wide: a 13-pixel cell at
// 240 pixels (96 dpi), 26 at 480.
FontSpec defaultSpec(int screenWidth);
// A font of a cell height (> 0) or em height (< 0) in pixels; 0: the default.
FontSpec specForHeight(int height, int weight, int screenWidth);

inline constexpr int kMaskColumns = 16;  // the widest step of the 16-bit blends (AVX2)

struct Coverage {
  // Of the mask: the rendered width rounded up to a multiple of
  // kMaskColumns with uncovered columns, so that a row's blend may run in
  // whole steps of the blend kernels.
  int width = 0;
  int height = 0;              // the font's cell height
  int advance = 0;             // the string's advance width
  std::vector<uint8_t> alpha;  // width × height, 0 none .. 255 full
  // The runs of covered pixels, row by row: row y's runs are
  // runs[rowRuns[y]] up to runs[rowRuns[y + 1]].
  struct Run {
    int32_t begin, end;
  };
  std::vector<Run> runs;
  std::vector<uint32_t> rowRuns;
};

// The coverage of a UTF-8 string, or null when there is no font (then
// nothing is drawn). Valid until the next call.
const Coverage* render(const FontSpec& request, const std::string& utf8);
// Advance width and cell height; false when there is no font.
bool measure(const FontSpec& request, const std::string& utf8, int& advance, int& height);

}  // namespace device::text
