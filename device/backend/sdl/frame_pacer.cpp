// The rhythm of presents on a display without a vertical blank to wait for.
#include "backend/sdl/frame_pacer.h"

#include <algorithm>

namespace device::sdl {

PaceClock::duration refreshPeriod(int hz) {
  constexpr int kFallbackHz = 60;
  return std::chrono::duration_cast<PaceClock::duration>(std::chrono::seconds(1)) /
         (hz > 0 ? hz : kFallbackHz);
}

PaceClock::time_point FramePacer::showAt(PaceClock::time_point now) {
  if (next_ + period_ < now) next_ = now;
  PaceClock::time_point at = std::max(next_, now);
  next_ += period_;
  return at;
}

}  // namespace device::sdl
