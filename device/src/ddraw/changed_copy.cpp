#include "ddraw/changed_copy.h"

#include <algorithm>
#include <cstring>

#include "ddraw/pixel_format.h"

namespace device::gfx {
namespace {

// So many differing rows in a row are a new picture (a hit's flash, another
// screen): the rest is copied without comparing, which would only add to it.
constexpr int kNewPicture = 64;

}  // namespace

bool plainCopy(const PixelView& dest, const PixelView& source, const BlitPlan& plan) {
  return dest.pixels != source.pixels && dest.bitsPerPixel == source.bitsPerPixel &&
         int64_t{plan.source.right} - plan.source.left == plan.destWidth &&
         int64_t{plan.source.bottom} - plan.source.top == plan.destHeight;
}

void copyChangedRows(const PixelView& dest, const PixelView& source, const BlitPlan& plan,
                     ChangedRows& changed, const ChangedRows* differing) {
  const RECT& to = plan.clipped;
  const auto bytes = static_cast<size_t>(to.right - to.left) * bytesPerPixel(dest.bitsPerPixel);
  const auto left = static_cast<int>(plan.source.left + (to.left - plan.destLeft));
  const auto top = static_cast<int>(plan.source.top + (to.top - plan.destTop));
  // Whole rows without padding: a run of them is one block.
  const bool contiguous = dest.pitch == source.pitch && static_cast<size_t>(dest.pitch) == bytes;
  int differed = 0;                    // rows in a row
  int writtenTop = 0, writtenEnd = 0;  // the rows written since the last mark
  for (int y = to.top; y < to.bottom; ++y) {
    if (differing && !differing->changed(y)) {
      y = differing->nextChanged(y) - 1;
      continue;
    }
    uint8_t* out = pixelAddress(dest, to.left, y);
    const uint8_t* in = pixelAddress(source, left, top + (y - to.top));
    if (!contiguous && y + kPrefetchRows < to.bottom)
      prefetchRow(in + kPrefetchRows * static_cast<std::ptrdiff_t>(source.pitch), static_cast<int>(bytes),
                  false);
    if (differed < kNewPicture && std::memcmp(out, in, bytes) == 0) {
      differed = 0;
      continue;
    }
    int end = y + 1;
    if (differed >= kNewPicture && contiguous)
      end =
          std::clamp(differing ? differing->nextUnchanged(end) : to.bottom, end, static_cast<int>(to.bottom));
    copyBytes(out, in, bytes * static_cast<size_t>(end - y));
    // Adjacent rows are marked as one range.
    if (y != writtenEnd) {
      changed.mark(writtenTop, writtenEnd);
      writtenTop = y;
    }
    writtenEnd = end;
    differed += end - y;
    y = end - 1;
  }
  changed.mark(writtenTop, writtenEnd);
}

}  // namespace device::gfx
