// The inner loops of the blitter, one row at a time: keyed composition and
// horizontal nearest-neighbour scaling. Portable versions always exist; SSE2,
// SSSE3 and AVX2 versions are chosen at run time by what the CPU offers.
#pragma once

#include <cstdint>
#include <vector>

namespace device::gfx {

// A horizontal scaling, prepared once per blit: for each destination column
// the source column, and for each 16-byte chunk of the destination row either
// the first source column of a shuffle that produces the chunk from 16 source
// bytes, or -1 when the chunk's sources lie too far apart.
struct ColumnMap {
  int bytesPerPixel = 2;
  std::vector<int32_t> columns;  // source column of each destination column
  std::vector<int32_t> chunkBase;
  std::vector<uint8_t> chunkMasks;  // 16 bytes per chunk
};

// `sourceWidth` bounds the shuffle loads: a chunk is only shuffled when its 16
// source bytes lie inside the source row.
void prepareShuffles(ColumnMap& map, int sourceWidth);

struct RowKernels {
  const char* name;
  // dst[i] = src[i] unless src[i] == key, for n pixels.
  void (*compose16)(uint16_t* dst, const uint16_t* src, int n, uint16_t key);
  void (*compose32)(uint32_t* dst, const uint32_t* src, int n, uint32_t key);
  // dst[i] = sourceRow[map.columns[i]] for every column of the map.
  void (*scaleRow)(uint8_t* dst, const uint8_t* sourceRow, const ColumnMap& map);
};

// The best kernels of this CPU.
const RowKernels& rowKernels();
// The portable kernels (for tests that compare the two).
const RowKernels& portableRowKernels();

}  // namespace device::gfx
