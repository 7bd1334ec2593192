// Judging a touch during play: the lane or chord gap under the touch, the
// earliest note that answers it, and what a hit, a partial chord or a miss does.
#include <kelvara.h>

#include <cstddef>

#include "game.h"
#include "notes.h"
#include "playfield_model.h"
#include "stage.h"

namespace {

using playfield::kTouchLine;
constexpr int kMissSignalMs = 80;
constexpr int kNotificationLed = 1;

using TouchOperation = JudgeResult (Note::*)();

struct Zone {
  TouchOperation operation;
  const wchar_t* logLine;  // chord gaps only
};

// Lanes and gaps by x, each right edge included.
Zone zoneAt(int x, int scale) {
  if (x <= playfield::kLeftLaneEdge * scale) return {&Note::touchLeft, nullptr};
  if (x <= playfield::kLeftChordEdge * scale) return {&Note::touchLeftChord, L"leftchord\n"};
  if (x <= playfield::kMiddleLaneEdge * scale) return {&Note::touchMiddle, nullptr};
  if (x <= playfield::kRightChordEdge * scale) return {&Note::touchRightChord, L"rightchord\n"};
  return {&Note::touchRight, nullptr};
}

}  // namespace

void Game::judgeTouch(int x, int y) {
  const Stage& stage = *gStage;
  if (y < (stage.yOffset + kTouchLine) * stage.scale) return;

  Zone zone = zoneAt(x, stage.scale);
  JudgeResult result = NoHit;
  std::size_t hitIndex = 0;
  // A note that answers but is still early ends the search: a touch never
  // reaches past it to later notes. The notes past the judgeable ones are all
  // far above the hit zone, where the search would end on an early note or
  // at the end of the list: a miss either way, so it stops before them.
  const std::size_t judgeable = notes.judgeable();
  for (std::size_t i = 0; i < judgeable; ++i) {
    result = (notes[i]->*zone.operation)();
    if (result != NoHit) {
      hitIndex = i;
      break;
    }
  }

  if (zone.logLine && logger) logger->log(zone.logLine);

  if (result >= SingleHit) {
    if (streak == 0) streakStartTick = notes[hitIndex]->getTick();
    addStreak(result - 1);
  } else {
    multiplier = 1;
    streak = 0;
  }

  if (result <= NoHit) {
    ledCountdown = kMissSignalMs;
    startLed(kNotificationLed);
    return;
  }
  animClock = 0;
  delete notes[hitIndex];
  notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(hitIndex));
}
