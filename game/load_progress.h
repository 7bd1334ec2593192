// What a long track load shows meanwhile: once it has done about a second's
// work, the share done on a cleared screen, about four times a second. A
// short load shows nothing. Measured in work rather than time, so that a run
// on the virtual clock shows it exactly as often as any other.
#pragma once

#include <cstdint>

class LoadProgress {
 public:
  // Called after every stretch of work (a few thousand chart items or
  // notes), with the share of the load done so far, from 0 to 1.
  void update(double done);

  // Stretches done before the first picture and between two: about a second
  // and a quarter of one on a machine of today.
  static constexpr uint32_t kQuietStretches = 500;
  static constexpr uint32_t kStretchesBetween = 125;

 private:
  uint32_t stretches_ = 0;
};
