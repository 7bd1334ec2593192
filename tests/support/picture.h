// Pictures of what a test sees: a window read back from the X server as an
// xwd dump, or a PNG the program saved, compared pixel by pixel.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/colour.h"

namespace xtest {

using test_support::Rgb;

struct Area {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

class Picture {
 public:
  // An xwd dump (ZPixmap, 24 or 32 bits a pixel); empty when it is not one.
  static Picture fromXwd(const std::filesystem::path& file);
  // A PNG through SDL2_image; empty when it cannot be read.
  static Picture fromPng(const std::filesystem::path& file);

  bool empty() const { return width_ == 0; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Black outside the picture.
  Rgb at(int x, int y) const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Rgb> pixels_;
};

using test_support::near;

// Compares `area` of `expected` with the same size of `actual` placed at
// (atX, atY), every pixel within `tolerance` except those inside `skip`:
// empty when they match, else the first few differences.
std::string difference(const Picture& expected, Area area, const Picture& actual, int atX, int atY,
                       int tolerance, Area skip = {});

// Pixels of `area` not within `tolerance` of `colour`.
int countUnlike(const Picture& picture, Area area, Rgb colour, int tolerance);

}  // namespace xtest
