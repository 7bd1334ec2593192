#include "ddraw/changed_copy.h"

#include <algorithm>
#include <cstring>

#include "ddraw/pixel_format.h"

namespace device::gfx {
namespace {

// So many differing rows in a row are a new picture (a hit's flash, another
// screen): the rest is copied without comparing, which would only add to it.
constexpr int kNewPicture = 64;
// Rows read to compare them are copied while they are still in the nearest
// cache: a block of them is copied once it holds this many bytes.
constexpr size_t kReadBlock = 8192;

}  // namespace

bool plainCopy(const PixelView& dest, const PixelView& source, const BlitPlan& plan) {
  return dest.pixels != source.pixels && dest.bitsPerPixel == source.bitsPerPixel &&
         int64_t{plan.source.right} - plan.source.left == plan.destWidth &&
         int64_t{plan.source.bottom} - plan.source.top == plan.destHeight;
}

void copyChangedRows(const PixelView& dest, const PixelView& source, const BlitPlan& plan,
                     ChangedRows& changed, const ChangedRows* differing, bool writeAll) {
  const RECT& to = plan.clipped;
  const int bottom = to.bottom;
  const auto bytes = static_cast<size_t>(to.right - to.left) * bytesPerPixel(dest.bitsPerPixel);
  const auto left = static_cast<int>(plan.source.left + (to.left - plan.destLeft));
  const auto top = static_cast<int>(plan.source.top + (to.top - plan.destTop));
  const auto out = [&](int y) { return pixelAddress(dest, to.left, y); };
  const auto in = [&](int y) { return pixelAddress(source, left, top + (y - to.top)); };
  const auto matches = [&](int y) { return std::memcmp(out(y), in(y), bytes) == 0; };
  // The rows to look at come in runs: from a row the record says may differ
  // to the next it says does not (a row past the record may differ).
  const auto runFrom = [&](int y) {
    return !differing || y >= differing->size() ? y : differing->nextChanged(y);
  };
  const auto runEnd = [&](int y) {
    return !differing || y >= differing->size() ? bottom : std::min(differing->nextUnchanged(y), bottom);
  };
  // Whole rows without padding: a run of them is one block.
  const bool contiguous = dest.pitch == source.pitch && static_cast<size_t>(dest.pitch) == bytes;
  const auto readRows = static_cast<int>((kReadBlock + bytes - 1) / bytes);
  int differed = writeAll ? kNewPicture : 0;  // rows in a row
  int writtenTop = 0, writtenEnd = 0;         // the rows written since the last mark
  for (int y = runFrom(to.top); y < bottom; y = runFrom(y)) {
    for (const int end = runEnd(y); y < end;) {
      if (!contiguous && y + kPrefetchRows < bottom)
        prefetchLines<false>(in(y) + kPrefetchRows * static_cast<std::ptrdiff_t>(source.pitch),
                             static_cast<int>(bytes));
      if (differed < kNewPicture && matches(y)) {
        differed = 0;
        ++y;
        continue;
      }
      // Row y is written, and with it the rows after it that differ as well
      // (or are past comparing), as one block where rows lie back to back.
      // They are compared up to the row that makes them a new picture, a
      // block of reading at a time.
      int last = y + 1;
      bool lastMatches = false;
      if (contiguous) {
        const int pictureRow = y + (kNewPicture - differed);
        const int compareEnd = std::min({end, pictureRow, y + readRows});
        while (last < compareEnd && !(lastMatches = matches(last))) ++last;
        if (!lastMatches && last >= pictureRow) last = end;
      }
      differed += last - y;
      copyBytes(out(y), in(y), bytes * static_cast<size_t>(last - y));
      // Adjacent rows are marked as one range.
      if (y != writtenEnd) {
        changed.mark(writtenTop, writtenEnd);
        writtenTop = y;
      }
      writtenEnd = last;
      y = last;
      // The row that ended the block was read and matches.
      if (lastMatches) {
        differed = 0;
        ++y;
      }
    }
  }
  changed.mark(writtenTop, writtenEnd);
}

}  // namespace device::gfx
