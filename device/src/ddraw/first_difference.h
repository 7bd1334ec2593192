// Where two runs of bytes first differ: a changed copy's question of many
// rows at once where they lie back to back, one pass instead of a library
// call per row.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>

namespace device::gfx {

namespace detail {

// The bytes of `a` and `b` that differ, one bit each.
__attribute__((target("avx2"))) inline uint32_t differingBytes32(const uint8_t* a, const uint8_t* b) {
  const __m256i same = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)),
                                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)));
  return ~static_cast<uint32_t>(_mm256_movemask_epi8(same));
}

}  // namespace detail

// The offset of the first byte where `a` and `b` differ, or `n`, for CPUs
// that run AVX2 (the caller checks). Reads no byte outside the n of each.
__attribute__((target("avx2"))) inline size_t firstDifferenceAvx2(const uint8_t* a, const uint8_t* b,
                                                                  size_t n) {
  using detail::differingBytes32;
  size_t at = 0;
  if (n < 32) {
    while (at < n && a[at] == b[at]) ++at;
    return at;
  }
  // Four vectors a step, told apart only once they do not all match.
  for (; at + 128 <= n; at += 128) {
    const __m256i* va = reinterpret_cast<const __m256i*>(a + at);
    const __m256i* vb = reinterpret_cast<const __m256i*>(b + at);
    const __m256i s0 = _mm256_cmpeq_epi8(_mm256_loadu_si256(va), _mm256_loadu_si256(vb));
    const __m256i s1 = _mm256_cmpeq_epi8(_mm256_loadu_si256(va + 1), _mm256_loadu_si256(vb + 1));
    const __m256i s2 = _mm256_cmpeq_epi8(_mm256_loadu_si256(va + 2), _mm256_loadu_si256(vb + 2));
    const __m256i s3 = _mm256_cmpeq_epi8(_mm256_loadu_si256(va + 3), _mm256_loadu_si256(vb + 3));
    const __m256i all = _mm256_and_si256(_mm256_and_si256(s0, s1), _mm256_and_si256(s2, s3));
    if (_mm256_movemask_epi8(all) != -1) break;
  }
  for (; at + 32 <= n; at += 32)
    if (const uint32_t d = differingBytes32(a + at, b + at))
      return at + static_cast<size_t>(__builtin_ctz(d));
  if (at == n) return n;
  const uint32_t d = differingBytes32(a + n - 32, b + n - 32);  // overlapping those found equal
  return d ? n - 32 + static_cast<size_t>(__builtin_ctz(d)) : n;
}

}  // namespace device::gfx

#endif
