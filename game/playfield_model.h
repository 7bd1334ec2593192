// Where things stand on the playfield, in layout units: the lanes and the
// chord gaps between them, the line a touch must pass, the hit zone, the
// arrow keys' taps and the hit-flash kinds. The game and the tools that plan
// or follow touches all read them here.
#pragma once

#include <cstdint>

namespace playfield {

// Right edges by x, each edge belonging to the lane or gap on its left.
inline constexpr int kLeftLaneEdge = 70;
inline constexpr int kLeftChordEdge = 100;
inline constexpr int kMiddleLaneEdge = 140;
inline constexpr int kRightChordEdge = 170;

// Below yOffset: a touch above this line is not judged.
inline constexpr int kTouchLine = 240;

// Below yOffset: a note inside this span answers a touch.
inline constexpr int kHitZoneTop = 246;
inline constexpr int kHitZoneBottom = 276;

// Where the arrow keys tap, by x, on the touch line.
inline constexpr int kArrowLeftX = 70;
inline constexpr int kArrowUpX = 140;
inline constexpr int kArrowRightX = 171;

// The x an arrow key taps, or -1 for any other key.
inline constexpr int arrowTapX(uint64_t key) {
  switch (key) {
    case 37:  // VK_LEFT
      return kArrowLeftX;
    case 38:  // VK_UP
      return kArrowUpX;
    case 39:  // VK_RIGHT
      return kArrowRightX;
    default:
      return -1;
  }
}

// The flash a hit shows, by colour; the two-colour kinds alternate.
enum HitFlash : int32_t {
  kGreen = 0,
  kRed = 1,
  kBlue = 2,
  kRedGreen = 3,
  kBlueGreen = 4,
  kRedBlue = 5,
};

}  // namespace playfield
