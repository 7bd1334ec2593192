// Row kernels of the blitter: portable loops, and SSE2 / SSSE3 / AVX2 loops
// compiled for those targets only and picked at run time, so the default
// build runs on any x86-64 (and any other) CPU.
#include "ddraw/row_kernels.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define BEATWICK_X86 1
#endif

namespace device::gfx {
namespace {

template <typename Pixel>
void composePortable(Pixel* dst, const Pixel* src, int n, Pixel key) {
  for (int i = 0; i < n; ++i)
    if (src[i] != key) dst[i] = src[i];
}

void compose16Portable(uint16_t* dst, const uint16_t* src, int n, uint16_t key) {
  composePortable(dst, src, n, key);
}
void compose32Portable(uint32_t* dst, const uint32_t* src, int n, uint32_t key) {
  composePortable(dst, src, n, key);
}

template <typename Pixel>
void gather(Pixel* dst, const uint8_t* sourceRow, const int32_t* columns, int n) {
  for (int i = 0; i < n; ++i) std::memcpy(dst + i, sourceRow + sizeof(Pixel) * columns[i], sizeof(Pixel));
}

void gatherAny(uint8_t* dst, const uint8_t* sourceRow, const int32_t* columns, int n, int bytesPerPixel) {
  if (bytesPerPixel == 4)
    gather(reinterpret_cast<uint32_t*>(dst), sourceRow, columns, n);
  else
    gather(reinterpret_cast<uint16_t*>(dst), sourceRow, columns, n);
}

void scaleRowPortable(uint8_t* dst, const uint8_t* sourceRow, const ColumnMap& map) {
  gatherAny(dst, sourceRow, map.columns.data(), static_cast<int>(map.columns.size()), map.bytesPerPixel);
}

#ifdef BEATWICK_X86

__attribute__((target("sse2"))) void compose16Sse2(uint16_t* dst, const uint16_t* src, int n, uint16_t key) {
  const __m128i k = _mm_set1_epi16(static_cast<short>(key));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    __m128i m = _mm_cmpeq_epi16(s, k);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_or_si128(_mm_and_si128(m, d), _mm_andnot_si128(m, s)));
  }
  composePortable(dst + i, src + i, n - i, key);
}

__attribute__((target("sse2"))) void compose32Sse2(uint32_t* dst, const uint32_t* src, int n, uint32_t key) {
  const __m128i k = _mm_set1_epi32(static_cast<int>(key));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    __m128i m = _mm_cmpeq_epi32(s, k);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_or_si128(_mm_and_si128(m, d), _mm_andnot_si128(m, s)));
  }
  composePortable(dst + i, src + i, n - i, key);
}

__attribute__((target("avx2"))) void compose16Avx2(uint16_t* dst, const uint16_t* src, int n, uint16_t key) {
  const __m256i k = _mm256_set1_epi16(static_cast<short>(key));
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    __m256i m = _mm256_cmpeq_epi16(s, k);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_blendv_epi8(s, d, m));
  }
  compose16Sse2(dst + i, src + i, n - i, key);
}

__attribute__((target("avx2"))) void compose32Avx2(uint32_t* dst, const uint32_t* src, int n, uint32_t key) {
  const __m256i k = _mm256_set1_epi32(static_cast<int>(key));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    __m256i m = _mm256_cmpeq_epi32(s, k);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_blendv_epi8(s, d, m));
  }
  compose32Sse2(dst + i, src + i, n - i, key);
}

// Each 16-byte chunk whose sources fit in 16 source bytes is one load and one
// byte shuffle; the others, and the tail, are gathered pixel by pixel.
__attribute__((target("ssse3"))) void scaleRowSsse3(uint8_t* dst, const uint8_t* sourceRow,
                                                    const ColumnMap& map) {
  const int bpp = map.bytesPerPixel;
  const int perChunk = 16 / bpp;
  const int chunks = static_cast<int>(map.chunkBase.size());
  const int32_t* columns = map.columns.data();
  for (int c = 0; c < chunks; ++c) {
    int32_t base = map.chunkBase[c];
    uint8_t* out = dst + 16 * c;
    if (base < 0) {
      gatherAny(out, sourceRow, columns + c * perChunk, perChunk, bpp);
      continue;
    }
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sourceRow + base * bpp));
    __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(map.chunkMasks.data() + 16 * c));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(s, mask));
  }
  int done = chunks * perChunk;
  int n = static_cast<int>(map.columns.size());
  gatherAny(dst + done * bpp, sourceRow, columns + done, n - done, bpp);
}

#endif

const RowKernels kPortable{"portable", compose16Portable, compose32Portable, scaleRowPortable};

RowKernels choose() {
#ifdef BEATWICK_X86
  __builtin_cpu_init();
  RowKernels k{"sse2", compose16Sse2, compose32Sse2, scaleRowPortable};
  if (__builtin_cpu_supports("ssse3")) k = {"ssse3", compose16Sse2, compose32Sse2, scaleRowSsse3};
  if (__builtin_cpu_supports("avx2")) {
    k.name = "avx2";
    k.compose16 = compose16Avx2;
    k.compose32 = compose32Avx2;
  }
  return k;
#else
  return kPortable;
#endif
}

}  // namespace

void prepareShuffles(ColumnMap& map, int sourceWidth) {
  const int bpp = map.bytesPerPixel;
  const int perChunk = 16 / bpp;
  const int chunks = static_cast<int>(map.columns.size()) / perChunk;
  map.chunkBase.assign(chunks, -1);
  map.chunkMasks.assign(static_cast<size_t>(chunks) * 16, 0);
  for (int c = 0; c < chunks; ++c) {
    const int32_t* cols = map.columns.data() + c * perChunk;
    int32_t base = cols[0];
    bool fits = base + perChunk <= sourceWidth;
    for (int j = 0; j < perChunk && fits; ++j) fits = cols[j] >= base && cols[j] - base < perChunk;
    if (!fits) continue;
    map.chunkBase[c] = base;
    for (int j = 0; j < perChunk; ++j)
      for (int b = 0; b < bpp; ++b)
        map.chunkMasks[static_cast<size_t>(c) * 16 + j * bpp + b] =
            static_cast<uint8_t>((cols[j] - base) * bpp + b);
  }
}

const RowKernels& rowKernels() {
  static const RowKernels kernels = choose();
  return kernels;
}

const RowKernels& portableRowKernels() {
  return kPortable;
}

}  // namespace device::gfx
