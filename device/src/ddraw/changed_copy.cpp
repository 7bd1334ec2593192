#include "ddraw/changed_copy.h"

#include <cstring>

#include "ddraw/first_difference.h"
#include "ddraw/pixel_format.h"

namespace device::gfx {
namespace {

// So many differing rows in a row are a new picture (a hit's flash, another
// screen): the rest is copied without comparing, which would only add to it.
constexpr int kNewPicture = 64;

// Whether rows back to back are compared in one pass of 256-bit vectors;
// otherwise (and for a single row, where the library is as quick) each row
// with memcmp.
bool wideCompare() {
#if defined(__x86_64__)
  static const bool wide = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return wide;
#else
  return false;
#endif
}

// The rows of one changed copy, by destination row, with the row pointers
// worked out once.
class Rows {
 public:
  Rows(const PixelView& dest, const PixelView& source, const BlitPlan& plan) {
    const RECT& to = plan.clipped;
    top_ = to.top;
    bottom_ = to.bottom;
    bytes_ = static_cast<size_t>(to.right - to.left) * bytesPerPixel(dest.bitsPerPixel);
    outPitch_ = dest.pitch;
    inPitch_ = source.pitch;
    out_ = pixelAddress(dest, to.left, to.top);
    in_ = pixelAddress(source, static_cast<int>(plan.source.left + (to.left - plan.destLeft)),
                       static_cast<int>(plan.source.top + (to.top - plan.destTop)));
    // Whole rows without padding: a run of them is one block.
    contiguous_ = outPitch_ == inPitch_ && static_cast<size_t>(outPitch_) == bytes_;
    wide_ = contiguous_ && bytes_ > 0 && wideCompare();
  }

  int top() const { return top_; }
  int bottom() const { return bottom_; }

  // The first of rows [from, end) that differs from the source, or `end`.
  int firstDiffering(int from, int end) const {
    if (from >= end) return end;
#if defined(__x86_64__)
    if (wide_) {
      const size_t at = firstDifferenceAvx2(out(from), in(from), bytes_ * static_cast<size_t>(end - from));
      return from + static_cast<int>(at / bytes_);
    }
#endif
    uint8_t* o = out(from);
    const uint8_t* i = in(from);
    for (int y = from; y < end; ++y, o += outPitch_, i += inPitch_) {
      if (!contiguous_) prefetchAhead(y, i);
      if (std::memcmp(o, i, bytes_) != 0) return y;
    }
    return end;
  }
  bool differs(int y) const {
    if (!contiguous_) prefetchAhead(y, in(y));
    return std::memcmp(out(y), in(y), bytes_) != 0;
  }
  // A row just compared, and so already fetched ahead.
  void copyRow(int y) const {
    copyBytes(out(y), in(y), bytes_);
  }
  void copy(int from, int end) const {
    if (contiguous_) return copyBytes(out(from), in(from), bytes_ * static_cast<size_t>(end - from));
    uint8_t* o = out(from);
    const uint8_t* i = in(from);
    for (int y = from; y < end; ++y, o += outPitch_, i += inPitch_) {
      prefetchAhead(y, i);
      copyBytes(o, i, bytes_);
    }
  }

 private:
  uint8_t* out(int y) const {
    return out_ + static_cast<std::ptrdiff_t>(y - top_) * outPitch_;
  }
  const uint8_t* in(int y) const {
    return in_ + static_cast<std::ptrdiff_t>(y - top_) * inPitch_;
  }
  // Rows of a wider picture: the hardware prefetcher does not follow them.
  void prefetchAhead(int y, const uint8_t* row) const {
    if (y + kPrefetchRows < bottom_)
      prefetchRow(row + kPrefetchRows * inPitch_, static_cast<int>(bytes_), false);
  }

  uint8_t* out_ = nullptr;
  const uint8_t* in_ = nullptr;
  std::ptrdiff_t outPitch_ = 0, inPitch_ = 0;
  size_t bytes_ = 0;
  int top_ = 0, bottom_ = 0;
  bool contiguous_ = false;
  bool wide_ = false;  // rows back to back, compared in one pass
};

// The rows written, adjacent ones marked as one range.
class Written {
 public:
  explicit Written(ChangedRows& changed) : changed_(changed) {}
  ~Written() { changed_.mark(top_, end_); }
  Written(const Written&) = delete;
  Written& operator=(const Written&) = delete;

  void add(int top, int end) {
    if (top != end_) {
      changed_.mark(top_, end_);
      top_ = top;
    }
    end_ = end;
  }

 private:
  ChangedRows& changed_;
  int top_ = 0, end_ = 0;
};

// Copies the rows of [from, end) that differ, and once `differed` (the
// differing rows met in a row) reaches a new picture, every row left.
void copyRun(const Rows& rows, int from, int end, int& differed, Written& written) {
  while (from < end) {
    if (differed >= kNewPicture) {
      rows.copy(from, end);
      written.add(from, end);
      return;
    }
    const int first = rows.firstDiffering(from, end);
    if (first > from) differed = 0;
    if (first == end) return;
    // Each differing row is copied while it is fresh from the compare.
    int last = first;  // [first, last) differ and are copied
    do {
      rows.copyRow(last);
      ++last, ++differed;
    } while (last < end && differed < kNewPicture && rows.differs(last));
    written.add(first, last);
    from = last;
    if (last < end && differed < kNewPicture) {
      // Row `last` was compared and matches.
      differed = 0;
      ++from;
    }
  }
}

}  // namespace

bool plainCopy(const PixelView& dest, const PixelView& source, const BlitPlan& plan) {
  return dest.pixels != source.pixels && dest.bitsPerPixel == source.bitsPerPixel &&
         int64_t{plan.source.right} - plan.source.left == plan.destWidth &&
         int64_t{plan.source.bottom} - plan.source.top == plan.destHeight;
}

void copyChangedRows(const PixelView& dest, const PixelView& source, const BlitPlan& plan,
                     ChangedRows& changed, const ChangedRows* differing) {
  const Rows rows(dest, source, plan);
  Written written(changed);
  int differed = 0;
  // A record of every row, as after a frame drawn whole, rules none out.
  if (!differing || differing->all()) return copyRun(rows, rows.top(), rows.bottom(), differed, written);
  // Only the runs of rows that may differ are read.
  for (int y = rows.top(); y < rows.bottom();) {
    while (y < rows.bottom() && !differing->changed(y)) ++y;
    int end = y;
    while (end < rows.bottom() && differing->changed(end)) ++end;
    copyRun(rows, y, end, differed, written);
    y = end;
  }
}

}  // namespace device::gfx
