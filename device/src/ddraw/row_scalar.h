// The scalar loops every kernel set shares: whole rows in the portable
// kernels, and the short rows and tails of the vector ones. Inlined into each
// caller, so a vector function never calls out of its own target.
#pragma once

#include <cstdint>
#include <cstring>

#include "ddraw/row_kernels.h"

namespace device::gfx::rows {

// Every pixel stored, the destination's own where the source is the key: a
// select, not a branch on each pixel.
template <typename Pixel>
[[gnu::always_inline]] inline void composeScalar(Pixel* dst, const Pixel* src, int n, Pixel key) {
  for (int i = 0; i < n; ++i) {
    const Pixel s = src[i], d = dst[i];
    dst[i] = s != key ? s : d;
  }
}

template <typename Pixel>
[[gnu::always_inline]] inline void fillScalar(Pixel* dst, int n, Pixel value) {
  for (int i = 0; i < n; ++i) dst[i] = value;
}

template <typename Pixel>
[[gnu::always_inline]] inline void gather(Pixel* dst, const uint8_t* sourceRow, const int32_t* columns,
                                          int n) {
  for (int i = 0; i < n; ++i) std::memcpy(dst + i, sourceRow + sizeof(Pixel) * columns[i], sizeof(Pixel));
}

template <typename Pixel>
[[gnu::always_inline]] inline void gatherComposeScalar(Pixel* dst, const uint8_t* sourceRow,
                                                       const int32_t* columns, int n, Pixel key) {
  for (int i = 0; i < n; ++i) {
    Pixel p;
    std::memcpy(&p, sourceRow + sizeof(Pixel) * columns[i], sizeof(Pixel));
    if (p != key) dst[i] = p;
  }
}

// A scaled row pixel by pixel, in the map's pixel size.
[[gnu::always_inline]] inline void gatherRow(uint8_t* dst, const uint8_t* sourceRow, const ColumnMap& map) {
  const int n = static_cast<int>(map.columns.size());
  if (map.bytesPerPixel == 4)
    gather(reinterpret_cast<uint32_t*>(dst), sourceRow, map.columns.data(), n);
  else
    gather(reinterpret_cast<uint16_t*>(dst), sourceRow, map.columns.data(), n);
}

inline uint32_t mixChannel(uint32_t fg, uint32_t bg, uint32_t coverage) {
  return (fg * coverage + bg * (255 - coverage) + 127) / 255;
}

[[gnu::always_inline]] inline void blendCoverage16Scalar(uint16_t* dst, const uint8_t* coverage, int n,
                                                         uint16_t fg) {
  for (int i = 0; i < n; ++i) {
    const uint32_t c = coverage[i], d = dst[i];
    dst[i] = static_cast<uint16_t>((mixChannel(fg >> 11, d >> 11, c) << 11) |
                                   (mixChannel((fg >> 5) & 0x3F, (d >> 5) & 0x3F, c) << 5) |
                                   mixChannel(fg & 0x1F, d & 0x1F, c));
  }
}

[[gnu::always_inline]] inline void blendCoverage32Scalar(uint32_t* dst, const uint8_t* coverage, int n,
                                                         uint32_t fg) {
  for (int i = 0; i < n; ++i) {
    const uint32_t c = coverage[i], d = dst[i];
    dst[i] = (mixChannel((fg >> 16) & 0xFF, (d >> 16) & 0xFF, c) << 16) |
             (mixChannel((fg >> 8) & 0xFF, (d >> 8) & 0xFF, c) << 8) | mixChannel(fg & 0xFF, d & 0xFF, c);
  }
}

[[gnu::always_inline]] inline void prefetchAhead(const RowSpan& span, int row, int bytes) {
  if (row + kPrefetchRows >= span.rows) return;
  const uint8_t* ahead = span.dest + (row + kPrefetchRows) * span.destPitch;
  prefetchLines<true>(ahead, bytes);
}

// One row of a block fetched: its source for reading, its destination for
// writing, in one loop over both.
[[gnu::always_inline]] inline void prefetchBlockRow(const uint8_t* dest, const uint8_t* source, int bytes) {
  for (int at = 0; at < bytes; at += 64) {
    __builtin_prefetch(source + at, 0);
    __builtin_prefetch(dest + at, 1);
  }
}

// A block of no more bytes than this is not fetched ahead: a small screen's
// sprites, whose few rows are mostly still cached, and asking for each of
// them costs more than waiting for the few that are not.
constexpr int64_t kUnfetchedBlock = 4096;

// Every row of a block through `composeRow(dst, src, n, key)`, each fetched
// a few rows ahead. The block is copied first: the rows' stores could alias
// the caller's record, which would have every field read again for each row.
template <typename Pixel, typename ComposeRow>
[[gnu::always_inline]] inline void composeBlockRows(const PixelBlock& block, Pixel key,
                                                    ComposeRow composeRow) {
  const PixelBlock b = block;
  const int bytes = b.n * b.bytesPerPixel;
  const bool fetch = int64_t{b.rows} * bytes > kUnfetchedBlock;
  // The rows before the first that the loop fetches, all asked for at once,
  // so that they wait for memory together, not in turn.
  for (int r = 0; fetch && r < kPrefetchRows && r < b.rows; ++r)
    prefetchBlockRow(b.dest + r * b.destPitch, b.source + r * b.sourcePitch, bytes);
  const std::ptrdiff_t destAhead = kPrefetchRows * b.destPitch, sourceAhead = kPrefetchRows * b.sourcePitch;
  // Offsets rather than pointers, which would point past the pixels after the last row.
  std::ptrdiff_t to = 0, from = 0;
  for (int r = 0; r < b.rows; ++r, to += b.destPitch, from += b.sourcePitch) {
    if (fetch && r + kPrefetchRows < b.rows)
      prefetchBlockRow(b.dest + to + destAhead, b.source + from + sourceAhead, bytes);
    composeRow(reinterpret_cast<Pixel*>(b.dest + to), reinterpret_cast<const Pixel*>(b.source + from), b.n,
               key);
  }
}

template <typename Pixel>
[[gnu::always_inline]] inline Pixel* spanRow(const RowSpan& span, int row) {
  return reinterpret_cast<Pixel*>(span.dest + row * span.destPitch);
}

template <typename Pixel>
[[gnu::always_inline]] inline void gatherComposeRows(const RowSpan& span, const ColumnMap& map, Pixel key) {
  const int n = static_cast<int>(map.columns.size());
  for (int r = 0; r < span.rows; ++r) {
    prefetchAhead(span, r, n * static_cast<int>(sizeof(Pixel)));
    gatherComposeScalar(spanRow<Pixel>(span, r), span.sourceRows[r], map.columns.data(), n, key);
  }
}

}  // namespace device::gfx::rows
