// One pass from the device screen into the window: each source row used is
// read once, converted to the target's format, and sampled across; a target
// row that samples the same source row as the one above it is a copy of it.
#include "backend/sdl/frame_scaler.h"

#include <algorithm>
#include <cstring>

namespace device::sdl {
namespace {

uint32_t rgbOf565(uint16_t p) {
  uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
  return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

// Source pixel x of `row` as 0x00RRGGBB.
uint32_t rgbAt(const uint8_t* row, int x, int bitsPerPixel) {
  if (bitsPerPixel == 16) {
    uint16_t p;
    std::memcpy(&p, row + 2 * x, 2);
    return rgbOf565(p);
  }
  uint32_t p;
  std::memcpy(&p, row + 4 * x, 4);
  return p & 0xFFFFFF;
}

uint32_t targetPixel(uint32_t rgb, const TargetView& t) {
  uint32_t r = rgb >> 16 & 255, g = rgb >> 8 & 255, b = rgb & 255;
  if (t.bitsPerPixel == 16) return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
  return r << t.redShift | g << t.greenShift | b << t.blueShift;
}

void store(uint8_t* row, int x, uint32_t pixel, int bitsPerPixel) {
  if (bitsPerPixel == 16) {
    auto p = static_cast<uint16_t>(pixel);
    std::memcpy(row + 2 * x, &p, 2);
    return;
  }
  std::memcpy(row + 4 * x, &pixel, 4);
}

// a towards b by weight/256, each channel of 0x00RRGGBB on its own.
uint32_t mix(uint32_t a, uint32_t b, uint32_t weight) {
  uint32_t keep = 256 - weight;
  uint32_t rb = ((a & 0xFF00FF) * keep + (b & 0xFF00FF) * weight) >> 8 & 0xFF00FF;
  uint32_t g = ((a & 0xFF00) * keep + (b & 0xFF00) * weight) >> 8 & 0xFF00;
  return rb | g;
}

bool writable(const TargetView& t) {
  if (!t.pixels || t.width <= 0 || t.height <= 0) return false;
  if (t.bitsPerPixel == 16) return t.pitch >= 2 * t.width;
  auto byteShift = [](int s) { return s >= 0 && s <= 24 && s % 8 == 0; };
  return t.bitsPerPixel == 32 && t.pitch >= 4 * t.width && byteShift(t.redShift) && byteShift(t.greenShift) &&
         byteShift(t.blueShift);
}

}  // namespace

void FrameScaler::plan(int sourceW, int sourceH, Box rect, ScaleQuality quality) {
  if (sourceW == sourceW_ && sourceH == sourceH_ && rect.w == rectW_ && rect.h == rectH_ &&
      quality == quality_)
    return;
  sourceW_ = sourceW, sourceH_ = sourceH, rectW_ = rect.w, rectH_ = rect.h, quality_ = quality;
  upperRow_ = lowerRow_ = -1;
  // Pixel centres onto pixel centres.
  auto taps = [quality](int source, int target) {
    std::vector<Tap> out(static_cast<size_t>(target));
    for (int i = 0; i < target; ++i) {
      int64_t centre = (2 * int64_t{i} + 1) * source;
      Tap& t = out[static_cast<size_t>(i)];
      if (quality == ScaleQuality::Nearest) {
        t.first = t.second = static_cast<int>(std::min<int64_t>(centre / (2 * target), source - 1));
        continue;
      }
      int64_t at = std::max<int64_t>(centre * 256 / (2 * target) - 128, 0);
      t.first = static_cast<int>(std::min<int64_t>(at >> 8, source - 1));
      t.weight = t.first == source - 1 ? 0 : static_cast<uint32_t>(at & 255);
      t.second = std::min(t.first + 1, source - 1);
    }
    return out;
  };
  columns_ = taps(sourceW, rect.w);
  rows_ = taps(sourceH, rect.h);
  row_.resize(static_cast<size_t>(sourceW));
  upper_.resize(static_cast<size_t>(rect.w));
  lower_.resize(static_cast<size_t>(rect.w));
}

bool FrameScaler::draw(const PixelView& source, const TargetView& target, Box rect, ScaleQuality quality) {
  if (!source.pixels || source.width <= 0 || source.height <= 0 || !writable(target)) return false;
  if (source.bitsPerPixel != 16 && source.bitsPerPixel != 32) return false;
  Box visible{std::max(rect.x, 0), std::max(rect.y, 0), 0, 0};
  visible.w = std::min(rect.x + rect.w, target.width) - visible.x;
  visible.h = std::min(rect.y + rect.h, target.height) - visible.y;
  if (visible.w <= 0 || visible.h <= 0) return true;
  // Scaling by one is the same in either quality.
  if (rect.w == source.width && rect.h == source.height) quality = ScaleQuality::Nearest;
  plan(source.width, source.height, rect, quality);
  upperRow_ = lowerRow_ = -1;  // a new frame
  if (quality == ScaleQuality::Nearest) {
    nearest(source, target, rect, visible);
  } else {
    linear(source, target, rect, visible);
  }
  return true;
}

void FrameScaler::nearest(const PixelView& source, const TargetView& target, Box rect, Box visible) {
  const int bytes = target.bitsPerPixel / 8;
  int converted = -1;
  for (int y = visible.y; y < visible.y + visible.h; ++y) {
    uint8_t* out = target.pixels + static_cast<ptrdiff_t>(y) * target.pitch;
    int sy = rows_[static_cast<size_t>(y - rect.y)].first;
    if (sy == converted) {
      std::memcpy(out + visible.x * bytes, out - target.pitch + visible.x * bytes,
                  static_cast<size_t>(visible.w) * bytes);
      continue;
    }
    const uint8_t* in = source.pixels + static_cast<ptrdiff_t>(sy) * source.pitch;
    for (int x = 0; x < source.width; ++x)
      row_[static_cast<size_t>(x)] = targetPixel(rgbAt(in, x, source.bitsPerPixel), target);
    for (int x = visible.x; x < visible.x + visible.w; ++x)
      store(out, x, row_[static_cast<size_t>(columns_[static_cast<size_t>(x - rect.x)].first)],
            target.bitsPerPixel);
    converted = sy;
  }
}

void FrameScaler::linear(const PixelView& source, const TargetView& target, Box rect, Box visible) {
  auto across = [&](int sy, std::vector<uint32_t>& out) {
    const uint8_t* in = source.pixels + static_cast<ptrdiff_t>(sy) * source.pitch;
    for (size_t i = 0; i < columns_.size(); ++i) {
      const Tap& t = columns_[i];
      out[i] =
          mix(rgbAt(in, t.first, source.bitsPerPixel), rgbAt(in, t.second, source.bitsPerPixel), t.weight);
    }
  };
  for (int y = visible.y; y < visible.y + visible.h; ++y) {
    const Tap& t = rows_[static_cast<size_t>(y - rect.y)];
    if (upperRow_ != t.first) {
      if (lowerRow_ == t.first) {
        std::swap(upper_, lower_);
        std::swap(upperRow_, lowerRow_);
      } else {
        across(t.first, upper_);
        upperRow_ = t.first;
      }
    }
    if (lowerRow_ != t.second) {
      across(t.second, lower_);
      lowerRow_ = t.second;
    }
    uint8_t* out = target.pixels + static_cast<ptrdiff_t>(y) * target.pitch;
    for (int x = visible.x; x < visible.x + visible.w; ++x) {
      size_t i = static_cast<size_t>(x - rect.x);
      store(out, x, targetPixel(mix(upper_[i], lower_[i], t.weight), target), target.bitsPerPixel);
    }
  }
}

}  // namespace device::sdl
