// Planning a horizontal scaling's chunks: for every 16 destination bytes,
// the source window(s) it reads and the shuffle masks that place each pixel,
// paired side by side for the 256-bit kernels.
#include <algorithm>
#include <cstring>

#include "ddraw/row_kernels.h"

namespace device::gfx {
namespace {

// The shuffle bytes that pick the pixel at byte `offset` of a window pair:
// each byte of the pixel in turn, or 0x80 (zero) for the other window.
void putMaskPixel(uint8_t* mask, int offset, int bpp) {
  // Sizes known at compile time, so the copies stay inline.
  if (bpp == 4) {
    const uint32_t value = static_cast<uint32_t>(offset) * 0x01010101u + 0x03020100u;
    std::memcpy(mask, &value, 4);
  } else {
    const auto value = static_cast<uint16_t>(static_cast<uint32_t>(offset) * 0x0101u + 0x0100u);
    std::memcpy(mask, &value, 2);
  }
}

void putZeroPixel(uint8_t* mask, int bpp) {
  if (bpp == 4)
    std::memset(mask, 0x80, 4);
  else
    std::memset(mask, 0x80, 2);
}

// Where a chunk's sources lie: one window of 16 bytes, two, or neither.
// Only a chunk of two windows uses its second mask.
void placeChunk(Chunk& c, const int32_t* cols, int perChunk, int bpp, int sourceWidth) {
  const int32_t lo = cols[0], hi = cols[perChunk - 1];  // columns never decrease
  c.window = -1;
  c.twoWindows = hi - lo >= perChunk;
  const int span = c.twoWindows ? 2 * perChunk : perChunk;
  if (hi - lo >= span || sourceWidth < span) return;
  c.window = std::min(lo, sourceWidth - span);
  for (int j = 0; j < perChunk; ++j) {
    const int offset = (cols[j] - c.window) * bpp;
    if (offset < 16) {
      putMaskPixel(c.maskA + j * bpp, offset, bpp);
      if (c.twoWindows) putZeroPixel(c.maskB + j * bpp, bpp);
    } else {
      putZeroPixel(c.maskA + j * bpp, bpp);
      putMaskPixel(c.maskB + j * bpp, offset - 16, bpp);
    }
  }
}

}  // namespace

void prepareChunks(ColumnMap& map, int sourceWidth, const RowKernels& kernels) {
  const int bpp = map.bytesPerPixel;
  const int perChunk = 16 / bpp;
  const int n = static_cast<int>(map.columns.size());
  map.chunks.clear();
  map.pairs.clear();
  map.singles.clear();
  map.shuffled = n >= perChunk;  // a shorter row is gathered pixel by pixel
  if (!map.shuffled) return;
  const int count = (n + perChunk - 1) / perChunk;
  Chunk waiting;  // a single-window chunk that may pair with the next
  bool isWaiting = false;
  for (int i = 0; i < count; ++i) {
    Chunk c;
    c.dest = std::min(i * perChunk, n - perChunk);
    placeChunk(c, map.columns.data() + c.dest, perChunk, bpp, sourceWidth);
    if (!kernels.usesPairs) {
      map.chunks.push_back(c);
      continue;
    }
    const bool pairable = c.window >= 0 && !c.twoWindows;
    if (isWaiting && pairable && c.dest == waiting.dest + perChunk) {
      ChunkPair& p = map.pairs.emplace_back();
      p.dest = waiting.dest;
      p.windowA = waiting.window;
      p.windowB = c.window;
      std::memcpy(p.mask, waiting.maskA, 16);
      std::memcpy(p.mask + 16, c.maskA, 16);
      isWaiting = false;
      continue;
    }
    if (isWaiting) map.singles.push_back(waiting);
    isWaiting = pairable;
    if (pairable)
      waiting = c;
    else
      map.singles.push_back(c);
  }
  if (isWaiting) map.singles.push_back(waiting);
}

}  // namespace device::gfx
