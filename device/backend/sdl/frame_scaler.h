// The device screen converted and scaled into a window's pixels in one pass:
// RGB565 or XRGB8888 in, a 32-bit pixel with 8-bit channels at any byte or
// RGB565 out, nearest or bilinear. Pure arithmetic on memory, tested on its own.
#pragma once

#include <cstdint>
#include <vector>

#include <device/options.h>

#include "backend/backend.h"
#include "backend/changed_rows.h"
#include "backend/sdl/letterbox.h"

namespace device::sdl {

// Pixels the scaler writes into. 32 bits: three 8-bit channels at the given
// shifts (the fourth byte is written 0); 16 bits: RGB565.
struct TargetView {
  uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;
  int bitsPerPixel = 32;
  int redShift = 16;
  int greenShift = 8;
  int blueShift = 0;
};

class FrameScaler {
 public:
  // Draws `source` into `rect` of `target`, the part of `rect` outside the
  // target left out: the target rows that sample a changed source row (all
  // of them with a default `changed`). False, nothing drawn, for a format it
  // does not write or an empty source.
  bool draw(const PixelView& source, const TargetView& target, Box rect, ScaleQuality quality,
            const ChangedRows& changed = ChangedRows());
  // The target rows the last draw wrote, in runs from top to bottom.
  const std::vector<Box>& drawn() const { return drawn_; }

 private:
  struct Tap {
    int first = 0;  // source index
    int second = 0;
    uint32_t weight = 0;  // of `second`, out of 256
  };
  void plan(int sourceW, int sourceH, Box rect, ScaleQuality quality);
  void nearest(const PixelView& source, const TargetView& target, Box rect, Box visible,
               const ChangedRows& changed);
  void linear(const PixelView& source, const TargetView& target, Box rect, Box visible,
              const ChangedRows& changed);
  void drew(const Box& visible, int y);

  // What the taps were computed for.
  int sourceW_ = 0, sourceH_ = 0, rectW_ = 0, rectH_ = 0;
  ScaleQuality quality_ = ScaleQuality::Nearest;
  std::vector<Tap> columns_, rows_;
  std::vector<int> columnIndex_;         // the nearest source column of each target column
  std::vector<uint32_t> row_;            // one source row in the target's format
  std::vector<uint32_t> upper_, lower_;  // two source rows scaled across, 0x00RRGGBB
  int upperRow_ = -1, lowerRow_ = -1;
  std::vector<Box> drawn_;
};

}  // namespace device::sdl
