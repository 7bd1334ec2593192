// One pass from the device screen into the window: each source row used is
// read once, converted to the target's format, and sampled across; a target
// row that samples the same source row as the one above it is a copy of it.
#include "backend/sdl/frame_scaler.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace device::sdl {
namespace {

// The top bits are repeated into the empty low bits, so that full intensity reaches 255 and not
// 248: red 31 gives 248 | 7 = 255, red 16 gives 128 | 4 = 132, and 0 stays 0.
inline uint32_t rgbOf565(uint16_t p) {
  uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
  return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

// Source pixel x of `row` as 0x00RRGGBB.
template <int Bits>
inline uint32_t rgbAt(const uint8_t* row, int x) {
  if constexpr (Bits == 16) {
    uint16_t p;
    // Copied bytewise because `row` is a byte pointer with no promise of alignment for a wider
    // read.
    std::memcpy(&p, row + 2 * x, 2);
    return rgbOf565(p);
  } else {
    uint32_t p;
    std::memcpy(&p, row + 4 * x, 4);
    return p & 0xFFFFFF;
  }
}

template <int Bits>
inline uint32_t targetPixel(uint32_t rgb, int redShift, int greenShift, int blueShift) {
  uint32_t r = rgb >> 16 & 255, g = rgb >> 8 & 255, b = rgb & 255;
  if constexpr (Bits == 16) {
    // Dropping the low bits undoes rgbOf565 exactly (16 became 132, and 132 >> 3 is 16 again), so
    // a 565 source reaches a 565 target unchanged.
    return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
  } else {
    return r << redShift | g << greenShift | b << blueShift;
  }
}

template <int Bits>
inline void store(uint8_t* row, int x, uint32_t pixel) {
  if constexpr (Bits == 16) {
    auto p = static_cast<uint16_t>(pixel);
    std::memcpy(row + 2 * x, &p, 2);
  } else {
    std::memcpy(row + 4 * x, &pixel, 4);
  }
}

// `count` source pixels into target pixels, the hot loop of every frame:
// formats fixed at compile time so that it compiles to straight vector code.
template <int SourceBits, int TargetBits>
void convert(const uint8_t* in, uint8_t* out, int count, const TargetView& t) {
  // Held in locals because a store through the byte pointer `out` might alter `t` as far as the
  // compiler can tell, which would force a reload for each pixel.
  const int rs = t.redShift, gs = t.greenShift, bs = t.blueShift;
  for (int x = 0; x < count; ++x)
    store<TargetBits>(out, x, targetPixel<TargetBits>(rgbAt<SourceBits>(in, x), rs, gs, bs));
}

// RGB565 to 8-bit channels with green in the second byte, red and blue in
// the first and third either way round: nearly every X server's format.
// Eight pixels at a time in SSE2, which every x86-64 has.
int convert565Wide(const uint8_t* in, uint8_t* out, int count, const TargetView& t) {
#if defined(__x86_64__)
  const bool redHigh = t.redShift == 16 && t.blueShift == 0;
  // Zero pixels done for any other channel order; convertRow then leaves the whole row to the
  // scalar loop.
  if (t.greenShift != 8 || !(redHigh || (t.redShift == 0 && t.blueShift == 16))) return 0;
  const __m128i six = _mm_set1_epi16(63), five = _mm_set1_epi16(31);
  int x = 0;
  // Stops before a partial group, so nothing is read or written past `count`: of 20 pixels it does
  // 16 and the caller finishes 4.
  for (; x + 8 <= count; x += 8) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * x));
    const __m128i r = _mm_srli_epi16(p, 11);
    const __m128i g = _mm_and_si128(_mm_srli_epi16(p, 5), six);
    const __m128i b = _mm_and_si128(p, five);
    // The same bit repetition as rgbOf565, so the pixels done here and the scalar rest of the row
    // match.
    const __m128i r8 = _mm_or_si128(_mm_slli_epi16(r, 3), _mm_srli_epi16(r, 2));
    const __m128i g8 = _mm_or_si128(_mm_slli_epi16(g, 2), _mm_srli_epi16(g, 4));
    const __m128i b8 = _mm_or_si128(_mm_slli_epi16(b, 3), _mm_srli_epi16(b, 2));
    // The low half of each pixel (green and the channel at 0), then the high.
    const __m128i low = _mm_or_si128(_mm_slli_epi16(g8, 8), redHigh ? b8 : r8);
    const __m128i high = redHigh ? r8 : b8;
    // Interleaving 16-bit halves builds 32-bit pixels with `high` in the upper half: white gives
    // low 0xFFFF and high 0x00FF, hence 0x00FFFFFF. The first store holds pixels 0 to 3, the
    // second 4 to 7.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), _mm_unpacklo_epi16(low, high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x + 16), _mm_unpackhi_epi16(low, high));
  }
  return x;
#else
  (void)in, (void)out, (void)count, (void)t;
  return 0;
#endif
}

// Chooses the formats once per row, so that the pixel loops carry no format test. A source depth
// other than 16 is taken as 32 and a target depth other than 32 as 16, so draw has to turn other
// depths away first.
void convertRow(const uint8_t* in, int sourceBits, uint8_t* out, int count, const TargetView& t) {
  if (sourceBits == 16 && t.bitsPerPixel == 32) {
    // The scalar loop resumes where the wide one stopped, `done` pixels on: two bytes each in the
    // source, four in the target.
    const int done = convert565Wide(in, out, count, t);
    return convert<16, 32>(in + 2 * done, out + 4 * done, count - done, t);
  }
  if (sourceBits == 16) return convert<16, 16>(in, out, count, t);
  if (t.bitsPerPixel == 32) return convert<32, 32>(in, out, count, t);
  convert<32, 16>(in, out, count, t);
}

// Target pixel i is source pixel columns[i] of `row`, both of `Bits`.
template <int Bits>
void gather(const uint8_t* row, const int* columns, uint8_t* out, int count) {
  constexpr int kBytes = Bits / 8;
  // The indices are not checked here; plan keeps them below the source width.
  for (int i = 0; i < count; ++i) std::memcpy(out + kBytes * i, row + kBytes * columns[i], kBytes);
}

// a towards b by weight/256, each channel of 0x00RRGGBB on its own.
uint32_t mix(uint32_t a, uint32_t b, uint32_t weight) {
  uint32_t keep = 256 - weight;
  // Red and blue share one multiplication. With a weight of at most 256 the blue sum is at most
  // 255 x 256 = 65280, which fits below red's bits and carries nothing into them. The shift rounds
  // down: 0 towards 255 by 128 gives 127.
  uint32_t rb = ((a & 0xFF00FF) * keep + (b & 0xFF00FF) * weight) >> 8 & 0xFF00FF;
  uint32_t g = ((a & 0xFF00) * keep + (b & 0xFF00) * weight) >> 8 & 0xFF00;
  return rb | g;
}

bool writable(const TargetView& t) {
  // The pixel loops trust the view's size and pitch, so a row must fit in its pitch. The shifts
  // matter for 32-bit targets alone, where each must be 0, 8, 16 or 24.
  if (!t.pixels || t.width <= 0 || t.height <= 0) return false;
  if (t.bitsPerPixel == 16) return t.pitch >= 2 * t.width;
  auto byteShift = [](int s) { return s >= 0 && s <= 24 && s % 8 == 0; };
  return t.bitsPerPixel == 32 && t.pitch >= 4 * t.width && byteShift(t.redShift) && byteShift(t.greenShift) &&
         byteShift(t.blueShift);
}

// Zoom 2, the sharp size of a large desktop: each 32-bit pixel twice.
void doubled(const uint32_t* row, uint8_t* out, int count) {
  int i = 0;
#if defined(__x86_64__)
  for (; i + 8 <= count; i += 8) {
    // `i` counts target pixels and stays a multiple of 8 here, so i / 2 is a whole source index;
    // four source pixels fill eight target ones.
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i / 2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_unpacklo_epi32(p, p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i + 16), _mm_unpackhi_epi32(p, p));
  }
#endif
  // An odd count ends on the first half of a pair: with count 9, target pixel 8 comes from source
  // pixel 4.
  for (; i < count; ++i) std::memcpy(out + 4 * i, row + i / 2, 4);
}

}  // namespace

// Tables of which source pixels each target column and row samples, kept until a size or the
// quality changes. The position of `rect` is not compared, because the tables count from its
// corner: a box that merely moves reuses them.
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
      // The centre of target pixel i, times two to stay in whole numbers; dividing by 2 * target
      // gives source pixels. From 3 to 6 pixels, i = 1 gives 9 / 12 = 0 and i = 2 gives 15 / 12 =
      // 1.
      int64_t centre = (2 * int64_t{i} + 1) * source;
      Tap& t = out[static_cast<size_t>(i)];
      if (quality == ScaleQuality::Nearest) {
        t.first = t.second = static_cast<int>(std::min<int64_t>(centre / (2 * target), source - 1));
        continue;
      }
      // Position in 1/256 of a source pixel, less half a pixel because a source pixel's own centre
      // lies at 128. From 2 to 4 pixels this gives 0 (clamped from -64), 64, 192 and 320: the
      // middle two mix source pixels 0 and 1 by 64 and 192, and the last is source pixel 1.
      int64_t at = std::max<int64_t>(centre * 256 / (2 * target) - 128, 0);
      t.first = static_cast<int>(std::min<int64_t>(at >> 8, source - 1));
      // The last source pixel has no neighbour to mix with, so its weight is 0 and `second`
      // repeats it; nothing past the source is sampled.
      t.weight = t.first == source - 1 ? 0 : static_cast<uint32_t>(at & 255);
      t.second = std::min(t.first + 1, source - 1);
    }
    return out;
  };
  columns_ = taps(sourceW, rect.w);
  columnIndex_.resize(columns_.size());
  // A plain array of indices, which gather can walk without stepping over the rest of each tap.
  for (size_t i = 0; i < columns_.size(); ++i) columnIndex_[i] = columns_[i].first;
  rows_ = taps(sourceH, rect.h);
  // Four bytes per source pixel, which is also room enough when nearest fills it with 16-bit
  // target pixels.
  row_.resize(static_cast<size_t>(sourceW));
  upper_.resize(static_cast<size_t>(rect.w));
  lower_.resize(static_cast<size_t>(rect.w));
}

bool FrameScaler::draw(const PixelView& source, const TargetView& target, Box rect, ScaleQuality quality,
                       const ChangedRows& changed) {
  // Cleared before any early return, so drawn() does not report rows of an earlier frame after a
  // refusal or an invisible `rect`.
  drawn_.clear();
  if (!source.pixels || source.width <= 0 || source.height <= 0 || !writable(target)) return false;
  if (source.bitsPerPixel != 16 && source.bitsPerPixel != 32) return false;
  // The part of `rect` on the target. With rect.x = -10, rect.w = 100 and a target 50 wide, it
  // starts at 0 and is 50 wide, and the row loops skip the first 10 columns of the tables.
  Box visible{std::max(rect.x, 0), std::max(rect.y, 0), 0, 0};
  visible.w = std::min(rect.x + rect.w, target.width) - visible.x;
  visible.h = std::min(rect.y + rect.h, target.height) - visible.y;
  // Nothing to draw counts as success. An empty `rect` also ends here, so plan gets positive
  // sizes.
  if (visible.w <= 0 || visible.h <= 0) return true;
  // Scaling by one is the same in either quality.
  if (rect.w == source.width && rect.h == source.height) quality = ScaleQuality::Nearest;
  plan(source.width, source.height, rect, quality);
  // The cached rows are known by number alone, and the same number may hold other pixels in this
  // frame.
  upperRow_ = lowerRow_ = -1;  // a new frame
  if (quality == ScaleQuality::Nearest) {
    nearest(source, target, rect, visible, changed);
  } else {
    linear(source, target, rect, visible, changed);
  }
  return true;
}

void FrameScaler::drew(const Box& visible, int y) {
  // Rows arrive from top to bottom, so just the last run can grow: rows 3, 4, 5 and 9 become one
  // run of height 3 at 3 and one of height 1 at 9.
  if (!drawn_.empty() && drawn_.back().y + drawn_.back().h == y) {
    ++drawn_.back().h;
    return;
  }
  drawn_.push_back(Box{visible.x, y, visible.w, 1});
}

void FrameScaler::nearest(const PixelView& source, const TargetView& target, Box rect, Box visible,
                          const ChangedRows& changed) {
  const int bytes = target.bitsPerPixel / 8;
  const bool sameWidth = rect.w == source.width;
  // Matches no source row, so the first row drawn is converted and the copy below cannot reach
  // above `visible`.
  int converted = -1;
  for (int y = visible.y; y < visible.y + visible.h; ++y) {
    uint8_t* out = target.pixels + static_cast<ptrdiff_t>(y) * target.pitch + visible.x * bytes;
    int sy = rows_[static_cast<size_t>(y - rect.y)].first;
    // A skipped row keeps what the target already holds, so the target must still contain the
    // previous drawing when `changed` leaves rows out.
    if (!changed.changed(sy)) continue;
    drew(visible, y);
    // Source rows do not decrease down the target, so those sharing `sy` are adjacent, and they
    // pass or fail the test above together. The row above was therefore written in this same call.
    if (sy == converted) {
      std::memcpy(out, out - target.pitch, static_cast<size_t>(visible.w) * bytes);
      continue;
    }
    converted = sy;
    const uint8_t* in = source.pixels + static_cast<ptrdiff_t>(sy) * source.pitch;
    const int skipped = visible.x - rect.x;
    // At equal width column i samples source pixel i, so the visible pixels go straight into the
    // target without the detour through row_.
    if (sameWidth) {
      convertRow(in + skipped * (source.bitsPerPixel / 8), source.bitsPerPixel, out, visible.w, target);
      continue;
    }
    auto* row = reinterpret_cast<uint8_t*>(row_.data());
    // The source row is converted in full even if `rect` is cut off, because the column indices
    // count from its first pixel.
    convertRow(in, source.bitsPerPixel, row, source.width, target);
    // An odd `skipped` would begin on the second half of a doubled pair, which doubled cannot do;
    // gather handles that case.
    if (bytes == 4 && rect.w == 2 * source.width && skipped % 2 == 0) {
      doubled(row_.data() + skipped / 2, out, visible.w);
    } else if (bytes == 2) {
      gather<16>(row, columnIndex_.data() + skipped, out, visible.w);
    } else {
      gather<32>(row, columnIndex_.data() + skipped, out, visible.w);
    }
  }
}

// `upper` towards `lower` by weight/256 straight into 0x00RRGGBB target
// pixels, four at a time in SSE2; how many it did.
int blendWide(const uint32_t* upper, const uint32_t* lower, uint32_t weight, uint8_t* out, int count,
              const TargetView& t) {
#if defined(__x86_64__)
  // The bytes are blended in place and not reordered, so the target must have the layout of the
  // input.
  if (t.redShift != 16 || t.greenShift != 8 || t.blueShift != 0) return 0;
  const __m128i zero = _mm_setzero_si128();
  const __m128i towards = _mm_set1_epi16(static_cast<int16_t>(weight));
  const __m128i keep = _mm_set1_epi16(static_cast<int16_t>(256 - weight));
  // Each channel stays within 255 x 256, so 16 unsigned bits hold the sum.
  auto half = [&](__m128i a, __m128i b) {
    // The shift has to be the unsigned one: a sum can reach 65280, whose top bit an arithmetic
    // shift would take for a sign.
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, keep), _mm_mullo_epi16(b, towards)), 8);
  };
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + i));
    // Interleaving with zero widens bytes to 16 bits for the products; the pack below narrows them
    // back in the same order.
    const __m128i low = half(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
    const __m128i high = half(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_packus_epi16(low, high));
  }
  return i;
#else
  (void)upper, (void)lower, (void)weight, (void)out, (void)count, (void)t;
  return 0;
#endif
}

// One blended row into the target: `upper` towards `lower` by `weight`.
template <int Bits>
void blendRow(const uint32_t* upper, const uint32_t* lower, uint32_t weight, uint8_t* out, int count,
              const TargetView& t) {
  if constexpr (Bits == 32) {
    // Both loops round down in the same way, so no seam shows where the scalar one takes over.
    const int done = blendWide(upper, lower, weight, out, count, t);
    upper += done, lower += done, out += 4 * done, count -= done;
  }
  const int rs = t.redShift, gs = t.greenShift, bs = t.blueShift;
  for (int i = 0; i < count; ++i)
    store<Bits>(out, i, targetPixel<Bits>(mix(upper[i], lower[i], weight), rs, gs, bs));
}

void FrameScaler::linear(const PixelView& source, const TargetView& target, Box rect, Box visible,
                         const ChangedRows& changed) {
  // Source rows in 0x00RRGGBB, converted as the nearest path converts.
  const TargetView rgb{nullptr, 0, 0, 0, 32, 16, 8, 0};
  // Scales one source row to the full width of `rect`, hidden columns included; `skipped` is
  // applied when blending. convertRow uses just the format fields of `rgb`, so its null pixels do
  // no harm.
  auto across = [&](int sy, std::vector<uint32_t>& out) {
    const uint8_t* in = source.pixels + static_cast<ptrdiff_t>(sy) * source.pitch;
    convertRow(in, source.bitsPerPixel, reinterpret_cast<uint8_t*>(row_.data()), source.width, rgb);
    const uint32_t* pixels = row_.data();
    for (size_t i = 0; i < columns_.size(); ++i) {
      const Tap& t = columns_[i];
      out[i] = t.weight ? mix(pixels[t.first], pixels[t.second], t.weight) : pixels[t.first];
    }
  };
  const int bytes = target.bitsPerPixel / 8;
  const int skipped = visible.x - rect.x;
  for (int y = visible.y; y < visible.y + visible.h; ++y) {
    const Tap& t = rows_[static_cast<size_t>(y - rect.y)];
    // A target row depends on two source rows, so a change in either redraws it.
    if (!changed.changed(t.first) && !changed.changed(t.second)) continue;
    drew(visible, y);
    if (upperRow_ != t.first) {
      // Going down one source row, the old lower row becomes the upper. With rows 4 and 5 held and
      // 5 and 6 wanted, the swap exchanges buffers without copying pixels, and row 6 alone is
      // converted.
      if (lowerRow_ == t.first) {
        std::swap(upper_, lower_);
        std::swap(upperRow_, lowerRow_);
      } else {
        across(t.first, upper_);
        upperRow_ = t.first;
      }
    }
    // Tested after the swap, which changes what the lower buffer holds. At the source's last row
    // both buffers hold that same row.
    if (lowerRow_ != t.second) {
      across(t.second, lower_);
      lowerRow_ = t.second;
    }
    uint8_t* out = target.pixels + static_cast<ptrdiff_t>(y) * target.pitch + visible.x * bytes;
    if (bytes == 2) {
      blendRow<16>(upper_.data() + skipped, lower_.data() + skipped, t.weight, out, visible.w, target);
    } else {
      blendRow<32>(upper_.data() + skipped, lower_.data() + skipped, t.weight, out, visible.w, target);
    }
  }
}

}  // namespace device::sdl
