// A PNG the program saved as a screenshot, read back through SDL2_image as
// RGB pixels, and colours compared within a tolerance.
#pragma once

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "support/colour.h"

namespace test_support {

class Screenshot {
 public:
  // Empty (not loaded()) when the file cannot be read as an image.
  explicit Screenshot(const std::filesystem::path& png) {
    SDL_Surface* loaded = IMG_Load(png.c_str());
    if (!loaded) return;
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
    SDL_FreeSurface(loaded);
    if (!rgb) return;
    width_ = rgb->w;
    height_ = rgb->h;
    pixels_.resize(static_cast<size_t>(width_) * height_);
    for (int y = 0; y < height_; ++y) {
      const auto* row =
          reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rgb->pixels) + y * rgb->pitch);
      for (int x = 0; x < width_; ++x) {
        const uint32_t p = row[x];
        pixels_[static_cast<size_t>(y) * width_ + x] = {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF),
                                                        int(p & 0xFF)};
      }
    }
    SDL_FreeSurface(rgb);
  }

  bool loaded() const { return width_ > 0; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Outside the picture a colour that is near no real one.
  Rgb at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {-1000, -1000, -1000};
    return pixels_[static_cast<size_t>(y) * width_ + x];
  }
  // Pixels in the rectangle whose colour is within `tolerance` of `colour`.
  int count(int x0, int y0, int x1, int y1, Rgb colour, int tolerance) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += near(at(x, y), colour, tolerance);
    return n;
  }
  // Mean x of those pixels; -1 when there are none.
  double meanX(int x0, int y0, int x1, int y1, Rgb colour, int tolerance) const {
    double sum = 0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (near(at(x, y), colour, tolerance)) {
          sum += x;
          ++n;
        }
    return n ? sum / n : -1;
  }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Rgb> pixels_;
};

}  // namespace test_support
