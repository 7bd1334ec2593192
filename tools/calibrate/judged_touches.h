// The touches of a recorded run that the game judged against the notes of a
// track, each with the note it hit and how early or late it came. The run is
// followed through its replay as the game saw it: the track starts when the
// game opens a chart, the notes move by the time of each presented frame,
// pauses hold them, and a touch or an arrow key is judged by the game's rules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chart.h"
#include "core/replay_file.h"

namespace calibrate {

struct JudgedTouch {
  uint32_t replayLine = 0;
  uint32_t atMs = 0;  // device time
  int result = 0;  // the game's judgement: -1 early, 0 nothing hit, 1 partial chord, 2 single, 3 full chord
  // For a hit: the note, and the touch's track time less the moment the note
  // stands in the middle of its hit zone (positive: late).
  int32_t noteLine = 0;
  int32_t noteTick = 0;
  double lateMs = 0;
};

struct Run {
  std::vector<JudgedTouch> touches;
  int tracksPlayed = 0;
};

// Follows the recording with the chart's events as the notes of every track
// the run played.
Run judgedTouches(const device::replay::Recording& recording, const std::vector<ChartEvent>& chart);

}  // namespace calibrate
