// The SSE2, SSSE3 and AVX2 row kernels, compiled for those targets only and
// offered when the CPU runs them, so the default build runs on any x86-64.
#include "ddraw/row_kernels.h"
#include "ddraw/row_kernels_sets.h"
#include "ddraw/row_scalar.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace device::gfx {
namespace {

using namespace rows;

// The 128-bit bodies are inlined into both the SSE2 and the AVX2 functions,
// so an AVX2 function never runs legacy-encoded SSE with its upper halves in
// use (a costly state switch on many CPUs). Composition is idempotent, so a
// row's tail is done by one more vector that overlaps the one before.
// The source where it is not the key, the destination where it is. Every
// vector is blended and stored, whatever it holds: at a sprite's edges the
// vectors go from keyed to mixed to opaque differently in every row, and a
// branch on that is mispredicted often enough to cost more than reading the
// destination, which the row loops fetch ahead.
template <typename Pixel>
[[gnu::always_inline]] inline __m128i composed128(const __m128i* out, __m128i s, __m128i k) {
  __m128i m = sizeof(Pixel) == 2 ? _mm_cmpeq_epi16(s, k) : _mm_cmpeq_epi32(s, k);
  return _mm_or_si128(_mm_and_si128(m, _mm_loadu_si128(out)), _mm_andnot_si128(m, s));
}

template <typename Pixel>
[[gnu::always_inline]] inline void composeStore128(__m128i* out, __m128i s, __m128i k) {
  _mm_storeu_si128(out, composed128<Pixel>(out, s, k));
}

template <typename Pixel>
[[gnu::always_inline]] inline __m128i splat128(Pixel v) {
  return sizeof(Pixel) == 2 ? _mm_set1_epi16(static_cast<short>(v)) : _mm_set1_epi32(static_cast<int>(v));
}

// A row's tail: one step ending at n, overlapping the last full one. It is
// composed first, from the destination as it was, and stored last (both give
// the same overlapping pixels): composed in turn, one of them would load
// bytes that a store still in flight half covers, which stalls, and in a
// sprite's short rows the two are neighbours.
template <typename Pixel>
[[gnu::always_inline]] inline void compose128(Pixel* dst, const Pixel* src, int n, Pixel key) {
  constexpr int step = 16 / sizeof(Pixel);
  if (n < step) return composeScalar(dst, src, n, key);
  const __m128i k = splat128(key);
  auto* tailOut = reinterpret_cast<__m128i*>(dst + n - step);
  const bool hasTail = n % step != 0;
  const __m128i tail =
      hasTail
          ? composed128<Pixel>(tailOut, _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + n - step)), k)
          : __m128i{};
  for (int i = 0; i + step <= n; i += step)
    composeStore128<Pixel>(reinterpret_cast<__m128i*>(dst + i),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), k);
  if (hasTail) _mm_storeu_si128(tailOut, tail);
}

template <typename Pixel>
[[gnu::always_inline]] inline void fill128(Pixel* dst, int n, Pixel value) {
  constexpr int step = 16 / sizeof(Pixel);
  if (n < step) return fillScalar(dst, n, value);
  const __m128i v = splat128(value);
  int i = 0;
  for (; i + step <= n; i += step) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
  if (i < n) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + n - step), v);
}

void compose16Sse2(uint16_t* dst, const uint16_t* src, int n, uint16_t key) {
  compose128(dst, src, n, key);
}
void compose32Sse2(uint32_t* dst, const uint32_t* src, int n, uint32_t key) {
  compose128(dst, src, n, key);
}
void composeBlockSse2(const PixelBlock& block, uint32_t key) {
  const auto row = [](auto* dst, const auto* src, int n, auto k) { compose128(dst, src, n, k); };
  if (block.bytesPerPixel == 4) return composeBlockRows<uint32_t>(block, key, row);
  composeBlockRows<uint16_t>(block, static_cast<uint16_t>(key), row);
}
void fill16Sse2(uint16_t* dst, int n, uint16_t value) {
  fill128(dst, n, value);
}
void fill32Sse2(uint32_t* dst, int n, uint32_t value) {
  fill128(dst, n, value);
}

// The 256-bit composed128.
template <typename Pixel>
[[gnu::always_inline]] inline __attribute__((target("avx2"))) __m256i composed256(const Pixel* dst,
                                                                                  const Pixel* src,
                                                                                  __m256i k) {
  const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
  const __m256i m = sizeof(Pixel) == 2 ? _mm256_cmpeq_epi16(s, k) : _mm256_cmpeq_epi32(s, k);
  return _mm256_blendv_epi8(s, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst)), m);
}

// One row; the caller clears the upper halves when it is done.
template <typename Pixel>
[[gnu::always_inline]] inline __attribute__((target("avx2"))) void compose256Row(Pixel* dst, const Pixel* src,
                                                                                 int n, Pixel key) {
  constexpr int step = 32 / sizeof(Pixel);
  if (n < step) return compose128(dst, src, n, key);
  const __m256i k = sizeof(Pixel) == 2 ? _mm256_set1_epi16(static_cast<short>(key))
                                       : _mm256_set1_epi32(static_cast<int>(key));
  // The tail composed first and stored last, as in compose128.
  auto* tailOut = reinterpret_cast<__m256i*>(dst + n - step);
  const bool hasTail = n % step != 0;
  const __m256i tail = hasTail ? composed256(dst + n - step, src + n - step, k) : _mm256_setzero_si256();
  for (int i = 0; i + step <= n; i += step)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), composed256(dst + i, src + i, k));
  if (hasTail) _mm256_storeu_si256(tailOut, tail);
}

template <typename Pixel>
[[gnu::always_inline]] inline __attribute__((target("avx2"))) void compose256(Pixel* dst, const Pixel* src,
                                                                              int n, Pixel key) {
  compose256Row(dst, src, n, key);
  _mm256_zeroupper();
}

// Long runs (a whole surface is one run) store aligned, four vectors a turn.
template <typename Pixel>
[[gnu::always_inline]] inline __attribute__((target("avx2"))) void fill256(Pixel* dst, int n, Pixel value) {
  constexpr int step = 32 / sizeof(Pixel);
  if (n < step) {
    fill128(dst, n, value);
  } else {
    const __m256i v = sizeof(Pixel) == 2 ? _mm256_set1_epi16(static_cast<short>(value))
                                         : _mm256_set1_epi32(static_cast<int>(value));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), v);
    // From the first 32-byte boundary on; the pixels before it are done.
    const auto misalign = static_cast<int>((reinterpret_cast<uintptr_t>(dst) & 31) / sizeof(Pixel));
    int i = misalign ? step - misalign : 0;
    if (reinterpret_cast<uintptr_t>(dst) % sizeof(Pixel) == 0) {
      for (; i + 4 * step <= n; i += 4 * step) {
        auto* out = reinterpret_cast<__m256i*>(dst + i);
        _mm256_store_si256(out, v);
        _mm256_store_si256(out + 1, v);
        _mm256_store_si256(out + 2, v);
        _mm256_store_si256(out + 3, v);
      }
    }
    for (; i + step <= n; i += step) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), v);
    if (i < n) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + n - step), v);
  }
  _mm256_zeroupper();
}

__attribute__((target("avx2"))) void compose16Avx2(uint16_t* dst, const uint16_t* src, int n, uint16_t key) {
  compose256(dst, src, n, key);
}
__attribute__((target("avx2"))) void compose32Avx2(uint32_t* dst, const uint32_t* src, int n, uint32_t key) {
  compose256(dst, src, n, key);
}
// A block's rows need the upper halves cleared once, not once a row: the
// rows of a sprite are short, and the clearing costs as much as one of them.
__attribute__((target("avx2"))) void composeBlockAvx2(const PixelBlock& block, uint32_t key) {
  const auto row = [](auto* dst, const auto* src, int n, auto k) __attribute__((target("avx2"))) {
    compose256Row(dst, src, n, k);
  };
  if (block.bytesPerPixel == 4)
    composeBlockRows<uint32_t>(block, key, row);
  else
    composeBlockRows<uint16_t>(block, static_cast<uint16_t>(key), row);
  _mm256_zeroupper();
}
__attribute__((target("avx2"))) void fill16Avx2(uint16_t* dst, int n, uint16_t value) {
  fill256(dst, n, value);
}
__attribute__((target("avx2"))) void fill32Avx2(uint32_t* dst, int n, uint32_t value) {
  fill256(dst, n, value);
}

// One chunk's 16 destination bytes from the source row.
template <typename Pixel>
[[gnu::always_inline]] inline __attribute__((target("ssse3"))) __m128i chunkPixels(const uint8_t* sourceRow,
                                                                                   const Chunk& c,
                                                                                   const int32_t* columns) {
  if (c.window < 0) {
    alignas(16) Pixel gathered[16 / sizeof(Pixel)];
    gather(gathered, sourceRow, columns + c.dest, 16 / sizeof(Pixel));
    return _mm_load_si128(reinterpret_cast<const __m128i*>(gathered));
  }
  const uint8_t* window = sourceRow + static_cast<std::ptrdiff_t>(c.window) * sizeof(Pixel);
  __m128i s = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(window)),
                               _mm_load_si128(reinterpret_cast<const __m128i*>(c.maskA)));
  if (!c.twoWindows) return s;
  __m128i t = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(window + 16)),
                               _mm_load_si128(reinterpret_cast<const __m128i*>(c.maskB)));
  return _mm_or_si128(s, t);
}

__attribute__((target("ssse3"))) void scaleRowSsse3(uint8_t* dst, const uint8_t* sourceRow,
                                                    const ColumnMap& map) {
  if (!map.shuffled) return gatherRow(dst, sourceRow, map);
  const int32_t* columns = map.columns.data();
  for (const Chunk& c : map.chunks) {
    __m128i s = map.bytesPerPixel == 4 ? chunkPixels<uint32_t>(sourceRow, c, columns)
                                       : chunkPixels<uint16_t>(sourceRow, c, columns);
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(dst + static_cast<std::ptrdiff_t>(c.dest) * map.bytesPerPixel), s);
  }
}

template <typename Pixel>
[[gnu::always_inline]] inline __attribute__((target("ssse3"))) void scaleCompose(Pixel* dst,
                                                                                 const uint8_t* sourceRow,
                                                                                 const ColumnMap& map,
                                                                                 Pixel key) {
  if (!map.shuffled)
    return gatherComposeScalar(dst, sourceRow, map.columns.data(), static_cast<int>(map.columns.size()), key);
  const __m128i k = splat128(key);
  const int32_t* columns = map.columns.data();
  // The last chunk first: it overlaps the one before it, and reading what a
  // store still in flight half covers would stall.
  const size_t count = map.chunks.size();
  composeStore128<Pixel>(reinterpret_cast<__m128i*>(dst + map.chunks[count - 1].dest),
                         chunkPixels<Pixel>(sourceRow, map.chunks[count - 1], columns), k);
  for (size_t i = 0; i + 1 < count; ++i)
    composeStore128<Pixel>(reinterpret_cast<__m128i*>(dst + map.chunks[i].dest),
                           chunkPixels<Pixel>(sourceRow, map.chunks[i], columns), k);
}

template <typename Pixel>
[[gnu::always_inline]] inline __attribute__((target("ssse3"))) void scaleComposeRows128(const RowSpan& span,
                                                                                        const ColumnMap& map,
                                                                                        Pixel key) {
  const int bytes = static_cast<int>(map.columns.size() * sizeof(Pixel));
  for (int r = 0; r < span.rows; ++r) {
    prefetchAhead(span, r, bytes);
    scaleCompose(spanRow<Pixel>(span, r), span.sourceRows[r], map, key);
  }
}

__attribute__((target("ssse3"))) void scaleComposeRowsSsse3(const RowSpan& span, const ColumnMap& map,
                                                            uint32_t key) {
  if (map.bytesPerPixel == 4) return scaleComposeRows128<uint32_t>(span, map, key);
  scaleComposeRows128<uint16_t>(span, map, static_cast<uint16_t>(key));
}

__attribute__((target("ssse3"))) void scaleCompose16Ssse3(uint16_t* dst, const uint8_t* sourceRow,
                                                          const ColumnMap& map, uint16_t key) {
  scaleCompose(dst, sourceRow, map, key);
}

__attribute__((target("ssse3"))) void scaleCompose32Ssse3(uint32_t* dst, const uint8_t* sourceRow,
                                                          const ColumnMap& map, uint32_t key) {
  scaleCompose(dst, sourceRow, map, key);
}

// Pairs of chunks in the 256-bit registers: one shuffle makes 32
// destination bytes; the chunks that pair with none take the 128-bit path.
template <typename Pixel>
[[gnu::always_inline]] inline __attribute__((target("avx2"))) __m256i pairPixels(const uint8_t* sourceRow,
                                                                                 const ChunkPair& p) {
  const __m128i* wa =
      reinterpret_cast<const __m128i*>(sourceRow + static_cast<std::ptrdiff_t>(p.windowA) * sizeof(Pixel));
  const __m128i* wb =
      reinterpret_cast<const __m128i*>(sourceRow + static_cast<std::ptrdiff_t>(p.windowB) * sizeof(Pixel));
  __m256i windows =
      _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(wa)), _mm_loadu_si128(wb), 1);
  return _mm256_shuffle_epi8(windows, _mm256_load_si256(reinterpret_cast<const __m256i*>(p.mask)));
}

template <typename Pixel>
[[gnu::always_inline]] inline __attribute__((target("avx2"))) void scaleRowPairs(Pixel* dst,
                                                                                 const uint8_t* sourceRow,
                                                                                 const ColumnMap& map) {
  for (const ChunkPair& p : map.pairs)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + p.dest), pairPixels<Pixel>(sourceRow, p));
  for (const Chunk& c : map.singles)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + c.dest),
                     chunkPixels<Pixel>(sourceRow, c, map.columns.data()));
  _mm256_zeroupper();
}

template <typename Pixel>
[[gnu::always_inline]] inline __attribute__((target("avx2"))) __m256i splat256(Pixel v) {
  return sizeof(Pixel) == 2 ? _mm256_set1_epi16(static_cast<short>(v))
                            : _mm256_set1_epi32(static_cast<int>(v));
}

// A map's chunk lists as plain pointers, read once per blit: the vector
// stores may alias anything, so members would be read again for every row.
struct ChunkLists {
  const ChunkPair* pairs;
  size_t pairCount;
  const Chunk* singles;
  size_t singleCount;
  const int32_t* columns;
};

ChunkLists chunkLists(const ColumnMap& map) {
  return ChunkLists{map.pairs.data(), map.pairs.size(), map.singles.data(), map.singles.size(),
                    map.columns.data()};
}

// One row, or two rows that sample the same source row (a picture scaled
// up): each chunk's pixels are made once and composed onto every row. The
// caller clears the upper halves when it is done.
template <int kRows, typename Pixel>
[[gnu::always_inline]] inline __attribute__((target("avx2"))) void scaleComposePairsRow(
    Pixel* const* rows, const uint8_t* sourceRow, const ChunkLists& l, __m256i k) {
  // The row's last chunk may overlap the one before it, and reading what a
  // store still in flight half covers would stall: the last single is
  // composed first, from the destination as it was, and stored last (both
  // give the same overlapping pixels).
  const __m128i k128 = _mm256_castsi256_si128(k);
  const auto keyMask = [](__m128i sp, __m128i key) {
    return sizeof(Pixel) == 2 ? _mm_cmpeq_epi16(sp, key) : _mm_cmpeq_epi32(sp, key);
  };
  const size_t singles = l.singleCount;
  __m128i last[kRows] = {};
  if (singles) {
    const Chunk& c = l.singles[singles - 1];
    const __m128i sp = chunkPixels<Pixel>(sourceRow, c, l.columns);
    const __m128i m = keyMask(sp, k128);
    for (int j = 0; j < kRows; ++j)
      last[j] = _mm_blendv_epi8(sp, _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[j] + c.dest)), m);
  }
  for (size_t i = 0; i + 1 < singles; ++i) {
    const Chunk& c = l.singles[i];
    const __m128i sp = chunkPixels<Pixel>(sourceRow, c, l.columns);
    const __m128i m = keyMask(sp, k128);
    for (int j = 0; j < kRows; ++j) {
      auto* out = reinterpret_cast<__m128i*>(rows[j] + c.dest);
      _mm_storeu_si128(out, _mm_blendv_epi8(sp, _mm_loadu_si128(out), m));
    }
  }
  for (size_t i = 0; i < l.pairCount; ++i) {
    const ChunkPair& p = l.pairs[i];
    const __m256i sp = pairPixels<Pixel>(sourceRow, p);
    const __m256i m = sizeof(Pixel) == 2 ? _mm256_cmpeq_epi16(sp, k) : _mm256_cmpeq_epi32(sp, k);
    const uint32_t keyed = static_cast<uint32_t>(_mm256_movemask_epi8(m));
    if (keyed == 0xFFFFFFFFu) continue;
    for (int j = 0; j < kRows; ++j) {
      auto* out = reinterpret_cast<__m256i*>(rows[j] + p.dest);
      _mm256_storeu_si256(out, keyed == 0 ? sp : _mm256_blendv_epi8(sp, _mm256_loadu_si256(out), m));
    }
  }
  if (singles)
    for (int j = 0; j < kRows; ++j)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[j] + l.singles[singles - 1].dest), last[j]);
}

template <typename Pixel>
[[gnu::always_inline]] inline __attribute__((target("avx2"))) void scaleComposePairs(Pixel* dst,
                                                                                     const uint8_t* sourceRow,
                                                                                     const ColumnMap& map,
                                                                                     Pixel key) {
  scaleComposePairsRow<1>(&dst, sourceRow, chunkLists(map), splat256(key));
  _mm256_zeroupper();
}

template <typename Pixel>
[[gnu::always_inline]] inline __attribute__((target("avx2"))) void scaleComposePairsRows(const RowSpan& span,
                                                                                         const ColumnMap& map,
                                                                                         Pixel key) {
  if (!map.shuffled) return gatherComposeRows(span, map, key);
  const __m256i k = splat256(key);
  const ChunkLists lists = chunkLists(map);
  const int bytes = static_cast<int>(map.columns.size() * sizeof(Pixel));
  const uint8_t* const* sourceRows = span.sourceRows;
  for (int r = 0; r < span.rows; ++r) {
    prefetchAhead(span, r, bytes);
    Pixel* rows[2] = {spanRow<Pixel>(span, r), nullptr};
    if (r + 1 < span.rows && sourceRows[r + 1] == sourceRows[r]) {
      prefetchAhead(span, ++r, bytes);
      rows[1] = spanRow<Pixel>(span, r);
      scaleComposePairsRow<2>(rows, sourceRows[r], lists, k);
    } else {
      scaleComposePairsRow<1>(rows, sourceRows[r], lists, k);
    }
  }
  _mm256_zeroupper();
}

__attribute__((target("avx2"))) void scaleComposeRowsAvx2(const RowSpan& span, const ColumnMap& map,
                                                          uint32_t key) {
  if (map.bytesPerPixel == 4) return scaleComposePairsRows<uint32_t>(span, map, key);
  scaleComposePairsRows<uint16_t>(span, map, static_cast<uint16_t>(key));
}

__attribute__((target("avx2"))) void scaleRowAvx2(uint8_t* dst, const uint8_t* sourceRow,
                                                  const ColumnMap& map) {
  if (!map.shuffled) return gatherRow(dst, sourceRow, map);
  if (map.bytesPerPixel == 4) return scaleRowPairs(reinterpret_cast<uint32_t*>(dst), sourceRow, map);
  scaleRowPairs(reinterpret_cast<uint16_t*>(dst), sourceRow, map);
}

__attribute__((target("avx2"))) void scaleCompose16Avx2(uint16_t* dst, const uint8_t* sourceRow,
                                                        const ColumnMap& map, uint16_t key) {
  if (!map.shuffled)
    return gatherComposeScalar(dst, sourceRow, map.columns.data(), static_cast<int>(map.columns.size()), key);
  scaleComposePairs(dst, sourceRow, map, key);
}

__attribute__((target("avx2"))) void scaleCompose32Avx2(uint32_t* dst, const uint8_t* sourceRow,
                                                        const ColumnMap& map, uint32_t key) {
  if (!map.shuffled)
    return gatherComposeScalar(dst, sourceRow, map.columns.data(), static_cast<int>(map.columns.size()), key);
  scaleComposePairs(dst, sourceRow, map, key);
}

// x / 255 for 16-bit x up to 65152: ((x + 1) + ((x + 1) >> 8)) >> 8, exact.
[[gnu::always_inline]] inline __m128i divide255(__m128i x) {
  const __m128i y = _mm_add_epi16(x, _mm_set1_epi16(1));
  return _mm_srli_epi16(_mm_add_epi16(y, _mm_srli_epi16(y, 8)), 8);
}

// fg × c + d × (255 − c) + 127, over 255, in 16-bit lanes.
[[gnu::always_inline]] inline __m128i mix128(__m128i fg, __m128i d, __m128i c) {
  const __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(255), c);
  __m128i x = _mm_add_epi16(_mm_mullo_epi16(fg, c), _mm_mullo_epi16(d, inverse));
  return divide255(_mm_add_epi16(x, _mm_set1_epi16(127)));
}

// Eight pixels a step; returns how many it did (n rounded down to eight).
[[gnu::always_inline]] inline int blendCoverage16By8(uint16_t* dst, const uint8_t* coverage, int n,
                                                     uint16_t fg) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i r = _mm_set1_epi16(static_cast<short>(fg >> 11));
  const __m128i g = _mm_set1_epi16(static_cast<short>((fg >> 5) & 0x3F));
  const __m128i b = _mm_set1_epi16(static_cast<short>(fg & 0x1F));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i c =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(coverage + i)), zero);
    auto* out = reinterpret_cast<__m128i*>(dst + i);
    const __m128i d = _mm_loadu_si128(out);
    const __m128i dr = _mm_srli_epi16(d, 11);
    const __m128i dg = _mm_and_si128(_mm_srli_epi16(d, 5), _mm_set1_epi16(0x3F));
    const __m128i db = _mm_and_si128(d, _mm_set1_epi16(0x1F));
    __m128i result = _mm_slli_epi16(mix128(r, dr, c), 11);
    result = _mm_or_si128(result, _mm_slli_epi16(mix128(g, dg, c), 5));
    _mm_storeu_si128(out, _mm_or_si128(result, mix128(b, db, c)));
  }
  return i;
}

void blendCoverage16Sse2(uint16_t* dst, const uint8_t* coverage, int n, uint16_t fg) {
  const int i = blendCoverage16By8(dst, coverage, n, fg);
  blendCoverage16Scalar(dst + i, coverage + i, n - i, fg);
}

void blendCoverage32Sse2(uint32_t* dst, const uint8_t* coverage, int n, uint32_t fg) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i colour = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(fg & 0x00FFFFFF)), zero);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    uint32_t four;
    std::memcpy(&four, coverage + i, 4);
    __m128i c = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero);  // c0 c1 c2 c3
    c = _mm_unpacklo_epi16(c, c);                                                    // c0 c0 c1 c1 ...
    const __m128i low = _mm_unpacklo_epi32(c, c), high = _mm_unpackhi_epi32(c, c);   // each c four times
    auto* out = reinterpret_cast<__m128i*>(dst + i);
    const __m128i d = _mm_loadu_si128(out);
    __m128i mixed = _mm_packus_epi16(mix128(colour, _mm_unpacklo_epi8(d, zero), low),
                                     mix128(colour, _mm_unpackhi_epi8(d, zero), high));
    _mm_storeu_si128(out, _mm_and_si128(mixed, _mm_set1_epi32(0x00FFFFFF)));
  }
  blendCoverage32Scalar(dst + i, coverage + i, n - i, fg);
}

// The same as mix128, sixteen lanes wide.
[[gnu::always_inline]] inline __attribute__((target("avx2"))) __m256i mix256(__m256i fg, __m256i d,
                                                                             __m256i c) {
  const __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(255), c);
  const __m256i x = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(fg, c), _mm256_mullo_epi16(d, inverse)), _mm256_set1_epi16(127));
  const __m256i y = _mm256_add_epi16(x, _mm256_set1_epi16(1));
  return _mm256_srli_epi16(_mm256_add_epi16(y, _mm256_srli_epi16(y, 8)), 8);
}

// Sixteen pixels of `dst` weighted by sixteen coverage bytes.
[[gnu::always_inline]] inline __attribute__((target("avx2"))) void blendCoverage16Step(
    uint16_t* dst, const uint8_t* coverage, __m256i r, __m256i g, __m256i b) {
  const __m256i c = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coverage)));
  auto* out = reinterpret_cast<__m256i*>(dst);
  const __m256i d = _mm256_loadu_si256(out);
  const __m256i dr = _mm256_srli_epi16(d, 11);
  const __m256i dg = _mm256_and_si256(_mm256_srli_epi16(d, 5), _mm256_set1_epi16(0x3F));
  const __m256i db = _mm256_and_si256(d, _mm256_set1_epi16(0x1F));
  __m256i result = _mm256_slli_epi16(mix256(r, dr, c), 11);
  result = _mm256_or_si256(result, _mm256_slli_epi16(mix256(g, dg, c), 5));
  _mm256_storeu_si256(out, _mm256_or_si256(result, mix256(b, db, c)));
}

// Sixteen pixels a step; the last few through a copy of them, as blending
// twice is not blending once (an overlapping step cannot do them), and the
// row must not be read past its end.
__attribute__((target("avx2"))) void blendCoverage16Avx2(uint16_t* dst, const uint8_t* coverage, int n,
                                                         uint16_t fg) {
  const __m256i r = _mm256_set1_epi16(static_cast<short>(fg >> 11));
  const __m256i g = _mm256_set1_epi16(static_cast<short>((fg >> 5) & 0x3F));
  const __m256i b = _mm256_set1_epi16(static_cast<short>(fg & 0x1F));
  int i = 0;
  for (; i + 16 <= n; i += 16) blendCoverage16Step(dst + i, coverage + i, r, g, b);
  if (i < n) {
    const auto rest = static_cast<size_t>(n - i);
    uint16_t pixels[16] = {};
    uint8_t weights[16] = {};
    std::memcpy(pixels, dst + i, rest * sizeof(uint16_t));
    std::memcpy(weights, coverage + i, rest);
    blendCoverage16Step(pixels, weights, r, g, b);
    std::memcpy(dst + i, pixels, rest * sizeof(uint16_t));
  }
  _mm256_zeroupper();
}

RowKernels sse2Kernels() {
  RowKernels k = portableRowKernels();
  k.name = "sse2";
  k.compose16 = compose16Sse2;
  k.compose32 = compose32Sse2;
  k.composeBlock = composeBlockSse2;
  k.fill16 = fill16Sse2;
  k.fill32 = fill32Sse2;
  k.blendCoverage16 = blendCoverage16Sse2;
  k.blendCoverage32 = blendCoverage32Sse2;
  return k;
}

RowKernels ssse3Kernels() {
  RowKernels k = sse2Kernels();
  k.name = "ssse3";
  k.scaleRow = scaleRowSsse3;
  k.scaleCompose16 = scaleCompose16Ssse3;
  k.scaleCompose32 = scaleCompose32Ssse3;
  k.scaleComposeRows = scaleComposeRowsSsse3;
  return k;
}

RowKernels avx2Kernels() {
  RowKernels k = ssse3Kernels();
  k.name = "avx2";
  k.usesPairs = true;
  k.compose16 = compose16Avx2;
  k.compose32 = compose32Avx2;
  k.composeBlock = composeBlockAvx2;
  k.fill16 = fill16Avx2;
  k.blendCoverage16 = blendCoverage16Avx2;
  k.fill32 = fill32Avx2;
  k.scaleRow = scaleRowAvx2;
  k.scaleCompose16 = scaleCompose16Avx2;
  k.scaleCompose32 = scaleCompose32Avx2;
  k.scaleComposeRows = scaleComposeRowsAvx2;
  return k;
}

}  // namespace

void addX86RowKernels(std::vector<RowKernels>& sets) {
  __builtin_cpu_init();
  sets.push_back(sse2Kernels());
  if (__builtin_cpu_supports("ssse3")) sets.push_back(ssse3Kernels());
  if (__builtin_cpu_supports("ssse3") && __builtin_cpu_supports("avx2")) sets.push_back(avx2Kernels());
}

}  // namespace device::gfx

#else

namespace device::gfx {
void addX86RowKernels(std::vector<RowKernels>&) {}
}  // namespace device::gfx

#endif
