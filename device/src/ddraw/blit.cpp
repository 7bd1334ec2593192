// The blitter: every rectangle is checked and clipped before a pixel is
// touched, then the work is done a row at a time, with source-column tables
// kept between blits of the same geometry, memcpy for unscaled opaque rows,
// whole keyed scaled blits handed to the row kernels in one call, and
// repeated stretches of unchanged surfaces copied from the kept result.
#include "ddraw/blit.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ddraw/pixel_format.h"
#include "ddraw/row_kernels.h"
#include "ddraw/stretch_cache.h"

namespace device::gfx {
namespace {

bool bytesAllEqual(uint32_t value, int bpp) {
  const uint32_t low = value & 0xFF;
  return bpp == 4 ? value == low * 0x01010101u : (value & 0xFFFF) == low * 0x0101u;
}

RECT wholeView(const PixelView& view) {
  return RECT{0, 0, view.width, view.height};
}

bool emptyOrInverted(const RECT& r) {
  return r.left >= r.right || r.top >= r.bottom;
}

bool clipTo(const PixelView& view, const RECT& r, RECT& clipped) {
  clipped.left = std::max<LONG>(r.left, 0);
  clipped.top = std::max<LONG>(r.top, 0);
  clipped.right = std::min<LONG>(r.right, view.width);
  clipped.bottom = std::min<LONG>(r.bottom, view.height);
  return !emptyOrInverted(clipped);
}

int64_t width(const RECT& r) {
  return static_cast<int64_t>(r.right) - r.left;
}
int64_t height(const RECT& r) {
  return static_cast<int64_t>(r.bottom) - r.top;
}

// Nearest neighbour at pixel centres: destination index i of n samples source
// index floor((i + 1/2) × m / n) of m, always below m. Stepped without a
// division per pixel or row.
class Sampler {
 public:
  Sampler(int64_t first, int64_t n, int64_t m)
      : n2_(2 * n), step_((2 * m) / (2 * n)), rest_((2 * m) % (2 * n)) {
    const int64_t numerator = (2 * first + 1) * m;
    index_ = numerator / n2_;
    remainder_ = numerator % n2_;
  }
  int64_t index() const { return index_; }
  void next() {
    index_ += step_;
    remainder_ += rest_;
    if (remainder_ >= n2_) {
      ++index_;
      remainder_ -= n2_;
    }
  }

 private:
  int64_t n2_, step_, rest_, index_ = 0, remainder_ = 0;
};

Sampler rowSampler(const BlitPlan& plan) {
  return Sampler(plan.clipped.top - plan.destTop, plan.destHeight, height(plan.source));
}

void buildColumns(const BlitPlan& plan, ColumnMap& map) {
  const int n = plan.clipped.right - plan.clipped.left;
  map.columns.resize(n);
  Sampler column(plan.clipped.left - plan.destLeft, plan.destWidth, width(plan.source));
  for (int i = 0; i < n; ++i, column.next())
    map.columns[i] = static_cast<int32_t>(plan.source.left + column.index());
}

// What a column map depends on. A frame blits the same pictures at the
// same sizes as the frame before, so the maps are kept, one per slot.
struct MapKey {
  int64_t sourceLeft = -1, sourceSpan = 0, destWidth = 0, firstColumn = 0;
  int columns = 0, bytesPerPixel = 0, sourceWidth = 0;
  bool operator==(const MapKey&) const = default;
};

struct CachedMap {
  MapKey key;
  bool chunked = false;  // prepareChunks has run on it
  ColumnMap map;
};

constexpr size_t kCachedMaps = 64;

// Room for every stretch of the game's frames on a small screen at 32 bits
// (3.8 MB) twice over; no picture bigger than the large screen.
constexpr size_t kStretchBudget = size_t{8} << 20;
constexpr size_t kLargestStretch = size_t{480} * 800 * 4;

struct Scratch {
  std::vector<CachedMap> maps = std::vector<CachedMap>(kCachedMaps);
  StretchCache stretches{kStretchBudget, kLargestStretch};
  std::vector<uint8_t> copy;
  std::vector<const uint8_t*> sourceRows;
};

// Per thread; the device library is loaded with the program, so the fast
// initial-exec model is available for it.
Scratch& scratch() {
  static thread_local Scratch s __attribute__((tls_model("initial-exec")));
  return s;
}

size_t slotOf(const MapKey& k) {
  uint64_t h = static_cast<uint64_t>(k.sourceLeft) * 0x9E3779B97F4A7C15u;
  for (int64_t v : {k.sourceSpan, k.destWidth, k.firstColumn, int64_t{k.columns}, int64_t{k.sourceWidth}})
    h = (h ^ static_cast<uint64_t>(v)) * 0x9E3779B97F4A7C15u;
  return static_cast<size_t>((h >> 32) + static_cast<uint64_t>(k.bytesPerPixel)) % kCachedMaps;
}

// The column map of `plan` (with its chunks when `chunked`), built or reused.
const ColumnMap& columnMap(Scratch& s, const BlitPlan& plan, int bpp, int sourceWidth, bool chunked) {
  MapKey key;
  key.sourceLeft = plan.source.left;
  key.sourceSpan = width(plan.source);
  key.destWidth = plan.destWidth;
  key.firstColumn = plan.clipped.left - plan.destLeft;
  key.columns = plan.clipped.right - plan.clipped.left;
  key.bytesPerPixel = bpp;
  key.sourceWidth = sourceWidth;
  CachedMap& slot = s.maps[slotOf(key)];
  if (slot.key == key && (slot.chunked || !chunked)) return slot.map;
  slot.key = key;
  slot.map.bytesPerPixel = bpp;
  buildColumns(plan, slot.map);
  slot.chunked = chunked;
  if (chunked) prepareChunks(slot.map, sourceWidth, rowKernels());
  return slot.map;
}

// Source and destination are the same pixels: blit from a copy of the source
// rectangle so that no row is read after it was written.
PixelView detach(const PixelView& source, BlitPlan& plan, std::vector<uint8_t>& storage) {
  const int bpp = bytesPerPixel(source.bitsPerPixel);
  const int w = plan.source.right - plan.source.left, h = plan.source.bottom - plan.source.top;
  storage.resize(static_cast<size_t>(w) * h * bpp);
  for (int y = 0; y < h; ++y)
    std::memcpy(storage.data() + static_cast<size_t>(y) * w * bpp,
                pixelAddress(source, plan.source.left, plan.source.top + y), static_cast<size_t>(w) * bpp);
  plan.source = RECT{0, 0, w, h};
  return PixelView{storage.data(), w, h, w * bpp, source.bitsPerPixel};
}

// An unscaled opaque copy of whole rows between views without row padding
// is one block (the full-screen background and the copy to the screen).
bool copyAsOneBlock(const PixelView& dest, const PixelView& source, const BlitPlan& plan) {
  const int bpp = bytesPerPixel(source.bitsPerPixel);
  const int rows = plan.clipped.bottom - plan.clipped.top;
  const bool wholeRows = plan.clipped.left == 0 && plan.clipped.right == dest.width &&
                         plan.source.left == 0 && plan.source.right == source.width &&
                         dest.width == source.width;
  const bool unpadded = dest.pitch == dest.width * bpp && source.pitch == source.width * bpp;
  if (!wholeRows || !unpadded || height(plan.source) != plan.destHeight) return false;
  const int firstSourceRow = static_cast<int>(plan.source.top + (plan.clipped.top - plan.destTop));
  copyBytes(pixelAddress(dest, 0, plan.clipped.top), pixelAddress(source, 0, firstSourceRow),
            static_cast<size_t>(rows) * dest.pitch);
  return true;
}

// Rows copied as they are, or composed over the key: `rows` rows from
// sourceRow(r) to `to`, a pitch apart. Both are fetched a few rows ahead: a
// keyed row reads the destination, and the hardware prefetcher follows
// neither across a freshly copied frame nor from one row of a wide picture to
// the next.
template <typename Pixel, typename SourceRow>
void composeRows(uint8_t* to, std::ptrdiff_t toPitch, SourceRow sourceRow, int n, int rows,
                 const uint32_t* key) {
  using Compose = void (*)(Pixel*, const Pixel*, int, Pixel);
  Compose compose = nullptr;
  if constexpr (sizeof(Pixel) == 4)
    compose = rowKernels().compose32;
  else
    compose = rowKernels().compose16;
  const int bytes = n * static_cast<int>(sizeof(Pixel));
  const auto k = key ? static_cast<Pixel>(*key) : Pixel{};
  for (int r = 0; r < rows; ++r, to += toPitch) {
    if (r + kPrefetchRows < rows) {
      prefetchLines<false>(sourceRow(r + kPrefetchRows), bytes);
      if (key) prefetchLines<true>(to + kPrefetchRows * toPitch, bytes);
    }
    const uint8_t* from = sourceRow(r);
    if (key)
      compose(reinterpret_cast<Pixel*>(to), reinterpret_cast<const Pixel*>(from), n, k);
    else
      copyBytes(to, from, static_cast<size_t>(bytes));
  }
}

// `rows` rows of `n` pixels composed over the key, unscaled, from (sx, sy)
// of `source` to (x, y) of `dest`: one call to the kernel for them all.
void composeUnscaled(const PixelView& dest, int x, int y, const PixelView& source, int sx, int sy, int n,
                     int rows, uint32_t key) {
  rowKernels().composeBlock(PixelBlock{pixelAddress(dest, x, y), dest.pitch, pixelAddress(source, sx, sy),
                                       source.pitch, n, rows, bytesPerPixel(source.bitsPerPixel)},
                            key);
}

// A copy unscaled across: whole rows in one block where they can be, rows
// in step where the height is kept, and otherwise each row from the source
// row it samples.
void copyUnscaledAcross(const PixelView& dest, const PixelView& source, const BlitPlan& plan,
                        const uint32_t* key, Scratch& s) {
  if (!key && copyAsOneBlock(dest, source, plan)) return;
  const int n = plan.clipped.right - plan.clipped.left;
  const int rows = plan.clipped.bottom - plan.clipped.top;
  const auto left = static_cast<int>(plan.source.left + (plan.clipped.left - plan.destLeft));
  uint8_t* to = pixelAddress(dest, plan.clipped.left, plan.clipped.top);
  const auto rowsFrom = [&](auto sourceRow) {
    if (source.bitsPerPixel == 32) return composeRows<uint32_t>(to, dest.pitch, sourceRow, n, rows, key);
    composeRows<uint16_t>(to, dest.pitch, sourceRow, n, rows, key);
  };
  if (height(plan.source) == plan.destHeight) {
    const auto top = static_cast<int>(plan.source.top + (plan.clipped.top - plan.destTop));
    if (key)
      return composeUnscaled(dest, plan.clipped.left, plan.clipped.top, source, left, top, n, rows, *key);
    const uint8_t* first = pixelAddress(source, left, top);
    const std::ptrdiff_t pitch = source.pitch;
    return rowsFrom([first, pitch](int r) { return first + r * pitch; });
  }
  s.sourceRows.resize(rows);
  Sampler row = rowSampler(plan);
  for (int r = 0; r < rows; ++r, row.next())
    s.sourceRows[r] = pixelAddress(source, left, static_cast<int>(plan.source.top + row.index()));
  const uint8_t* const* sampled = s.sourceRows.data();
  rowsFrom([sampled](int r) { return sampled[r]; });
}

// Views of different depths (a bitmap decoded before a device of the other
// depth started): pixel by pixel through the colour value.
void copyConverting(const PixelView& dest, const PixelView& source, const BlitPlan& plan,
                    const ColumnMap& map, const uint32_t* key) {
  Sampler row = rowSampler(plan);
  for (int y = plan.clipped.top; y < plan.clipped.bottom; ++y, row.next()) {
    const int sy = static_cast<int>(plan.source.top + row.index());
    for (int x = plan.clipped.left; x < plan.clipped.right; ++x) {
      uint32_t s = readPixel(source, map.columns[x - plan.clipped.left], sy);
      if (key && s == *key) continue;
      writePixel(dest, x, y, colorToPixel(pixelToColor(s, source.bitsPerPixel), dest.bitsPerPixel));
    }
  }
}

uint32_t mix(uint32_t s, uint32_t d, uint32_t sourceWeight, uint32_t destWeight) {
  return (s * sourceWeight + d * destWeight + 127) / 255;
}

struct ChannelWeights {
  uint32_t red, green, blue, dest;
};

uint32_t blendPixel(uint32_t s, uint32_t d, int bpp, const ChannelWeights& w) {
  if (bpp == 32) {
    uint32_t r = mix((s >> 16) & 0xFF, (d >> 16) & 0xFF, w.red, w.dest);
    uint32_t g = mix((s >> 8) & 0xFF, (d >> 8) & 0xFF, w.green, w.dest);
    uint32_t b = mix(s & 0xFF, d & 0xFF, w.blue, w.dest);
    return (r << 16) | (g << 8) | b;
  }
  uint32_t r = mix((s >> 11) & 0x1F, (d >> 11) & 0x1F, w.red, w.dest);
  uint32_t g = mix((s >> 5) & 0x3F, (d >> 5) & 0x3F, w.green, w.dest);
  uint32_t b = mix(s & 0x1F, d & 0x1F, w.blue, w.dest);
  return (r << 11) | (g << 5) | b;
}

// A keyed blit scaled across: the rows go to the kernel in one call, which
// spares a call and its set-up per row (the note heads of every frame).
void scaleComposeAll(const PixelView& dest, const PixelView& source, const BlitPlan& plan,
                     const ColumnMap& map, uint32_t key, Scratch& s) {
  const int rows = plan.clipped.bottom - plan.clipped.top;
  s.sourceRows.resize(rows);
  Sampler row = rowSampler(plan);
  for (int r = 0; r < rows; ++r, row.next())
    s.sourceRows[r] = pixelAddress(source, 0, static_cast<int>(plan.source.top + row.index()));
  RowSpan span;
  span.dest = pixelAddress(dest, plan.clipped.left, plan.clipped.top);
  span.destPitch = dest.pitch;
  span.sourceRows = s.sourceRows.data();
  span.rows = rows;
  rowKernels().scaleComposeRows(span, map, key);
}

// Every blit but one from a kept stretch.
void copyDirect(const PixelView& dest, const PixelView& sourceView, const BlitPlan& original,
                const uint32_t* key, Scratch& s) {
  BlitPlan plan = original;
  PixelView source = sourceView.pixels == dest.pixels ? detach(sourceView, plan, s.copy) : sourceView;
  const int bpp = bytesPerPixel(source.bitsPerPixel);
  const bool unscaledX = width(plan.source) == plan.destWidth;
  const bool converting = source.bitsPerPixel != dest.bitsPerPixel;
  if (unscaledX && !converting) return copyUnscaledAcross(dest, source, plan, key, s);
  const ColumnMap& map = columnMap(s, plan, bpp, source.width, !converting);
  if (converting) return copyConverting(dest, source, plan, map, key);
  if (key) return scaleComposeAll(dest, source, plan, map, *key, s);
  const RowKernels& k = rowKernels();
  Sampler row = rowSampler(plan);
  for (int y = plan.clipped.top; y < plan.clipped.bottom; ++y, row.next())
    k.scaleRow(pixelAddress(dest, plan.clipped.left, y),
               pixelAddress(source, 0, static_cast<int>(plan.source.top + row.index())), map);
}

// The blit from the whole stretched picture, kept (made first if need be):
// destination pixel (x, y) is the kept picture's pixel at its offset from the
// unclipped destination's corner. False when the picture is not kept.
bool copyKept(const PixelView& dest, const PixelView& source, const BlitPlan& plan, const uint32_t* key,
              uint64_t stamp, Scratch& s) {
  const StretchKey id = stretchKey(plan, stamp, source.bitsPerPixel);
  PixelView kept;
  const StretchCache::Found found = s.stretches.find(id, kept);
  if (found == StretchCache::Found::Never) return false;
  if (found == StretchCache::Found::Make) {
    BlitPlan whole = plan;
    whole.clipped = wholeView(kept);
    whole.destLeft = 0;
    whole.destTop = 0;
    copyDirect(kept, source, whole, nullptr, s);
  }
  const auto keptLeft = static_cast<int>(plan.clipped.left - plan.destLeft);
  const auto keptTop = static_cast<int>(plan.clipped.top - plan.destTop);
  const int n = plan.clipped.right - plan.clipped.left, rows = plan.clipped.bottom - plan.clipped.top;
  // A keyed sprite, the usual case, goes straight to the kernel.
  if (key) {
    composeUnscaled(dest, plan.clipped.left, plan.clipped.top, kept, keptLeft, keptTop, n, rows, *key);
    return true;
  }
  BlitPlan from;
  from.clipped = plan.clipped;
  from.source = RECT{keptLeft, keptTop, keptLeft + n, keptTop + rows};
  from.destLeft = plan.clipped.left;
  from.destTop = plan.clipped.top;
  from.destWidth = width(plan.clipped);
  from.destHeight = height(plan.clipped);
  copyDirect(dest, kept, from, nullptr, s);
  return true;
}

// The library's memcpy, never expanded in place: of a size the compiler
// knows to be small it makes a string move, which is as slow as the copy
// the pieces below are there to avoid.
[[gnu::noinline]] void libraryCopy(uint8_t* to, const uint8_t* from, size_t n) {
  std::memcpy(to, from, n);
}

}  // namespace

void copyBytes(uint8_t* to, const uint8_t* from, size_t n) {
  constexpr size_t kPiece = 2048;
  const auto distance = (reinterpret_cast<uintptr_t>(to) - reinterpret_cast<uintptr_t>(from)) % 4096;
  if (n <= kPiece || distance == 0 || distance >= 64) {
    std::memcpy(to, from, n);
    return;
  }
  for (size_t at = 0; at < n; at += kPiece) libraryCopy(to + at, from + at, std::min(kPiece, n - at));
}

StretchKey stretchKey(const BlitPlan& plan, uint64_t sourceStamp, int sourceBitsPerPixel) {
  return StretchKey{sourceStamp,        plan.source.left, plan.source.top, plan.source.right,
                    plan.source.bottom, plan.destWidth,   plan.destHeight, sourceBitsPerPixel};
}

RectCheck planFill(const PixelView& dest, const RECT* rect, RECT& clipped) {
  RECT r = rect ? *rect : wholeView(dest);
  if (emptyOrInverted(r)) return RectCheck::Invalid;
  return clipTo(dest, r, clipped) ? RectCheck::Ok : RectCheck::Outside;
}

RectCheck planBlit(const PixelView& dest, const RECT* destRect, const PixelView& source,
                   const RECT* sourceRect, BlitPlan& plan) {
  RECT s = sourceRect ? *sourceRect : wholeView(source);
  if (emptyOrInverted(s)) return RectCheck::Invalid;
  if (s.left < 0 || s.top < 0 || s.right > source.width || s.bottom > source.height)
    return RectCheck::Invalid;
  RECT d = destRect ? *destRect : wholeView(dest);
  if (emptyOrInverted(d)) return RectCheck::Invalid;
  if (!clipTo(dest, d, plan.clipped)) return RectCheck::Outside;
  plan.source = s;
  plan.destLeft = d.left;
  plan.destTop = d.top;
  plan.destWidth = width(d);
  plan.destHeight = height(d);
  return RectCheck::Ok;
}

void fill(const PixelView& dest, const RECT& rect, uint32_t value) {
  const int bpp = bytesPerPixel(dest.bitsPerPixel);
  int n = rect.right - rect.left;
  int rows = rect.bottom - rect.top;
  // Whole rows of a view without padding are one run.
  if (rect.left == 0 && n == dest.width && dest.pitch == n * bpp) {
    n *= rows;
    rows = 1;
  }
  for (int y = 0; y < rows; ++y) {
    uint8_t* row = pixelAddress(dest, rect.left, rect.top + y);
    if (bytesAllEqual(value, bpp))
      std::memset(row, static_cast<int>(value & 0xFF), static_cast<size_t>(n) * bpp);
    else if (bpp == 4)
      rowKernels().fill32(reinterpret_cast<uint32_t*>(row), n, value);
    else
      rowKernels().fill16(reinterpret_cast<uint16_t*>(row), n, static_cast<uint16_t>(value));
  }
}

void copy(const PixelView& dest, const PixelView& source, const BlitPlan& plan, const uint32_t* key,
          uint64_t sourceStamp) {
  Scratch& s = scratch();
  // A keyed stretch that widens is composed faster from its smaller source,
  // two rows at a time where they repeat, than from the kept picture.
  const bool stretched = width(plan.source) != plan.destWidth || height(plan.source) != plan.destHeight;
  const bool worthKeeping = key ? plan.destWidth < width(plan.source) : stretched;
  const bool cacheable = sourceStamp != 0 && worthKeeping && source.pixels != dest.pixels &&
                         source.bitsPerPixel == dest.bitsPerPixel;
  if (cacheable && copyKept(dest, source, plan, key, sourceStamp, s)) return;
  copyDirect(dest, source, plan, key, s);
}

void blend(const PixelView& dest, const PixelView& sourceView, const BlitPlan& original, BlendFactors f) {
  Scratch& s = scratch();
  BlitPlan plan = original;
  PixelView source = sourceView.pixels == dest.pixels ? detach(sourceView, plan, s.copy) : sourceView;
  const ColumnMap& map = columnMap(s, plan, bytesPerPixel(source.bitsPerPixel), source.width, false);
  const uint32_t a = f.alpha;
  const ChannelWeights w{(a * f.red + 127) / 255, (a * f.green + 127) / 255, (a * f.blue + 127) / 255,
                         255 - a};
  Sampler row = rowSampler(plan);
  for (int y = plan.clipped.top; y < plan.clipped.bottom; ++y, row.next()) {
    const int sy = static_cast<int>(plan.source.top + row.index());
    for (int x = plan.clipped.left; x < plan.clipped.right; ++x) {
      uint32_t sp = readPixel(source, map.columns[x - plan.clipped.left], sy);
      if (source.bitsPerPixel != dest.bitsPerPixel)
        sp = colorToPixel(pixelToColor(sp, source.bitsPerPixel), dest.bitsPerPixel);
      writePixel(dest, x, y, blendPixel(sp, readPixel(dest, x, y), dest.bitsPerPixel, w));
    }
  }
}

}  // namespace device::gfx
