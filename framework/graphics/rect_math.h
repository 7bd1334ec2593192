// Rectangle edges from the int arguments of the draw calls, without signed
// overflow: a value past the 32-bit range lands on the range's end, which the
// platform then refuses or clips like any other far-away edge.
#pragma once

#include <cstdint>

#include <device/types.h>

// Hand-written rather than std::clamp: a std template instantiated on plain
// integers would be a visible weak symbol of the library.
inline LONG clampToLong(int64_t value) {
  if (value < INT32_MIN) return INT32_MIN;
  if (value > INT32_MAX) return INT32_MAX;
  return static_cast<LONG>(value);
}

// origin + extent, the exclusive right or bottom edge.
inline LONG edge(int origin, int extent) {
  return clampToLong(int64_t{origin} + extent);
}
