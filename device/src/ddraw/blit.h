// The blitter behind DirectDraw and GDI: rectangle checking and clipping,
// colour fills, nearest-neighbour copies with an optional colour key, and
// constant-alpha blends, on pixel views of the device's two formats.
#pragma once

#include <cstddef>
#include <cstdint>

#include <device/types.h>

#include "backend/pixel_view.h"
#include "ddraw/row_kernels.h"
#include "ddraw/stretch_cache.h"

namespace device::gfx {

enum class RectCheck {
  Ok,
  Invalid,  // empty or inverted, or a source reaching outside its view
  Outside,  // a destination that lies wholly outside its view
};

// Where a blit lands and what each landing pixel samples: destination pixel
// (x, y) samples the source as if the destination were not clipped.
struct BlitPlan {
  RECT clipped;  // the destination pixels drawn; inside the destination view
  RECT source;   // inside the source view
  int64_t destLeft = 0, destTop = 0, destWidth = 1, destHeight = 1;  // unclipped
};

// What a copy by `plan` from the contents named `sourceStamp` draws, wherever
// it lands: the key of its kept stretch.
StretchKey stretchKey(const BlitPlan& plan, uint64_t sourceStamp, int sourceBitsPerPixel);

// A null rectangle means the whole view.
RectCheck planFill(const PixelView& dest, const RECT* rect, RECT& clipped);
RectCheck planBlit(const PixelView& dest, const RECT* destRect, const PixelView& source,
                   const RECT* sourceRect, BlitPlan& plan);

// memcpy, but never at its slowest: some CPUs copy a block of more than 2 KiB
// some twenty times slower when the destination lies just past the source
// modulo the 4 KiB page (loads then wait on stores they only seem to
// overlap), so such a block goes in pieces of 2 KiB, which the library
// copies another way.
void copyBytes(uint8_t* to, const uint8_t* from, size_t n);

// `rect` comes from planFill; `value` is a raw pixel of the view's format.
void fill(const PixelView& dest, const RECT& rect, uint32_t value);
// `plan` comes from planBlit. With `key`, source pixels equal to it (in the
// source's format) leave the destination unchanged. Source and destination
// may be the same view. A nonzero `sourceStamp` names the source's current
// contents (see StretchKey): a stretch of them may then be kept and reused.
void copy(const PixelView& dest, const PixelView& source, const BlitPlan& plan, const uint32_t* key,
          uint64_t sourceStamp = 0);

// Scale factors, 255 = full strength: destination = source × alpha/255 ×
// colour/255 + destination × (1 − alpha/255), per channel.
struct BlendFactors {
  uint8_t red = 255, green = 255, blue = 255, alpha = 255;
};
void blend(const PixelView& dest, const PixelView& source, const BlitPlan& plan, BlendFactors factors);

}  // namespace device::gfx
