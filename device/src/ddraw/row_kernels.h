// The inner loops of the blitter, one row at a time: fills, keyed
// composition, and horizontal nearest-neighbour scaling with or without the
// key. Portable versions always exist; SSE2, SSSE3 and AVX2 versions are
// chosen at run time by what the CPU offers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace device::gfx {

// Rows of a picture wider than the copy, of a frame just written, or that a
// keyed row reads in the destination, are fetched this many rows ahead: the
// hardware prefetcher follows none of them.
constexpr int kPrefetchRows = 4;

// Every cache line of `bytes` bytes from `p`, asked for ahead of its use.
template <bool ForWriting>
[[gnu::always_inline]] inline void prefetchLines(const uint8_t* p, int bytes) {
  for (int at = 0; at < bytes; at += 64) __builtin_prefetch(p + at, ForWriting ? 1 : 0);
}

// 16 destination bytes made from one or two 16-byte windows of the source
// row with byte shuffles, or gathered pixel by pixel (window < 0).
struct Chunk {
  int32_t dest = 0;     // first destination pixel
  int32_t window = -1;  // first source pixel of the window(s)
  bool twoWindows = false;
  alignas(16) uint8_t maskA[16] = {};
  alignas(16) uint8_t maskB[16] = {};
};

// Two side-by-side single-window chunks, for one 256-bit shuffle.
struct ChunkPair {
  int32_t dest = 0;
  int32_t windowA = 0, windowB = 0;  // first source pixels of the two lanes
  alignas(32) uint8_t mask[32] = {};
};

// A horizontal scaling, prepared once per blit: the source column of each
// destination column, and the chunks that cover the row (the last one may
// overlap the one before it; every kernel gives the same result for
// overlapping pixels).
struct ColumnMap {
  int bytesPerPixel = 2;
  std::vector<int32_t> columns;
  bool shuffled = false;  // chunks are prepared; otherwise the row is gathered
  // For the 128-bit kernels: the chunks in order.
  std::vector<Chunk> chunks;
  // For the 256-bit kernels: pairs of side-by-side single-window chunks, and
  // the chunks that pair with none. Together they cover the row.
  std::vector<ChunkPair> pairs;
  std::vector<Chunk> singles;
};

// The destination rows of one blit and the source row each of them samples.
struct RowSpan {
  uint8_t* dest = nullptr;  // the first destination row's first pixel
  std::ptrdiff_t destPitch = 0;
  const uint8_t* const* sourceRows = nullptr;  // one per destination row
  int rows = 0;
};

// An unscaled block: `rows` rows of `n` pixels of `bytesPerPixel` bytes,
// the source's and the destination's each a pitch apart.
struct PixelBlock {
  uint8_t* dest = nullptr;
  std::ptrdiff_t destPitch = 0;
  const uint8_t* source = nullptr;
  std::ptrdiff_t sourcePitch = 0;
  int n = 0, rows = 0, bytesPerPixel = 2;
};

struct RowKernels;
// Prepares the chunks for `kernels`. `sourceWidth` bounds the windows: every
// load stays inside the source row.
void prepareChunks(ColumnMap& map, int sourceWidth, const RowKernels& kernels);

struct RowKernels {
  const char* name;
  bool usesPairs;  // scaling kernels read ColumnMap::pairs and singles
  // dst[i] = src[i] unless src[i] == key, for n pixels.
  void (*compose16)(uint16_t* dst, const uint16_t* src, int n, uint16_t key);
  void (*compose32)(uint32_t* dst, const uint32_t* src, int n, uint32_t key);
  // compose16 or 32 (by block.bytesPerPixel) for every row of `block`, in
  // one call; `key` is a pixel of that format.
  void (*composeBlock)(const PixelBlock& block, uint32_t key);
  // dst[i] = sourceRow[map.columns[i]] for every column of the map.
  void (*scaleRow)(uint8_t* dst, const uint8_t* sourceRow, const ColumnMap& map);
  // The same, leaving out source pixels equal to the key.
  void (*scaleCompose16)(uint16_t* dst, const uint8_t* sourceRow, const ColumnMap& map, uint16_t key);
  void (*scaleCompose32)(uint32_t* dst, const uint8_t* sourceRow, const ColumnMap& map, uint32_t key);
  // scaleCompose16 or 32 (by map.bytesPerPixel) for every row of `span`, in
  // one call; `key` is a pixel of that format.
  void (*scaleComposeRows)(const RowSpan& span, const ColumnMap& map, uint32_t key);
  // Anti-aliased glyph coverage: dst[i] becomes fg × c + dst[i] × (255 − c),
  // divided by 255 and rounded, per channel (c = coverage[i]).
  void (*blendCoverage16)(uint16_t* dst, const uint8_t* coverage, int n, uint16_t fg);
  void (*blendCoverage32)(uint32_t* dst, const uint8_t* coverage, int n, uint32_t fg);
  // dst[i] = value for n pixels, with ordinary (cached) stores.
  void (*fill16)(uint16_t* dst, int n, uint16_t value);
  void (*fill32)(uint32_t* dst, int n, uint32_t value);
};

// The best kernels of this CPU.
const RowKernels& rowKernels();
// The portable kernels, and every set this CPU can run (for tests that
// compare them).
const RowKernels& portableRowKernels();
std::vector<const RowKernels*> availableRowKernels();

}  // namespace device::gfx
