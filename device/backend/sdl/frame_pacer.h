// Presents paced to the display's refresh rate, for a window surface that
// has no vertical blank to wait for: one frame per period, in a steady rhythm.
#pragma once

#include <chrono>

namespace device::sdl {

using PaceClock = std::chrono::steady_clock;

// One frame of a display refreshing `hz` times a second; 60 Hz when the
// display does not say.
PaceClock::duration refreshPeriod(int hz);

class FramePacer {
 public:
  explicit FramePacer(PaceClock::duration period) : period_(period) {}
  // When a frame presented at `now` may be shown: the next beat of the
  // rhythm, or `now` itself when the frame is late. More than a period late
  // starts a new rhythm from `now` instead of racing to catch up.
  PaceClock::time_point showAt(PaceClock::time_point now);

 private:
  PaceClock::duration period_;
  PaceClock::time_point next_{};
};

}  // namespace device::sdl
