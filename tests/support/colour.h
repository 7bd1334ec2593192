// Colours a test reads back from a picture, compared within a tolerance; a
// failed comparison names both colours.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

namespace test_support {

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
};

inline bool near(Rgb a, Rgb b, int tolerance = 10) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

inline std::ostream& operator<<(std::ostream& out, Rgb c) {
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// EXPECT_TRUE(nearColour(seen, wanted)): on failure "seen (..) is not within N of (..)".
inline ::testing::AssertionResult nearColour(Rgb seen, Rgb wanted, int tolerance = 10) {
  if (near(seen, wanted, tolerance)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "seen " << seen << " is not within " << tolerance << " of " << wanted;
}

}  // namespace test_support
