// The point-in-box test with which a touch picks a button: every edge of the
// box belongs to it.
#include <cstdint>

#include <kelvara.h>

bool insideBox(int px, int py, int x, int y, int w, int h) {
  // The far edges are summed in 64 bits: a box reaching past INT_MAX is not UB.
  if (px < x) return false;
  if (px > static_cast<int64_t>(x) + w) return false;
  if (py < y) return false;
  return py <= static_cast<int64_t>(y) + h;
}
