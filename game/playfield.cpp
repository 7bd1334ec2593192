// The playing screen's frame: advancing the notes and dropping those that have
// passed, the hit flash or the background, the notes, and the HUD on top.
#include <kelvara.h>

#include <cstddef>
#include <cstdint>

#include "game.h"
#include "notes.h"
#include "playfield_model.h"
#include "stage.h"

namespace {

constexpr int32_t kFlashFrameMs = 80;

// The flash image for a hit kind on a millisecond of even or odd parity.
DDImage* flashImage(const Stage& stage, int32_t hitKind, bool odd) {
  switch (hitKind) {
    case playfield::kRed:
      return stage.redAnimation;
    case playfield::kBlue:
      return stage.blueAnimation;
    case playfield::kRedGreen:
      return odd ? stage.greenAnimation : stage.redAnimation;
    case playfield::kBlueGreen:
      return odd ? stage.greenAnimation : stage.blueAnimation;
    case playfield::kRedBlue:
      return odd ? stage.blueAnimation : stage.redAnimation;
    default:
      return stage.greenAnimation;
  }
}

}  // namespace

void Game::drawPlayfield(uint32_t dt) {
  NoteList::Pass pass = notes.advance(dt);
  if (pass.passed >= 0) {
    // The list is in time order, so the passed notes are its front; the
    // latest of them stands for all in the streak test.
    if (notes[pass.passed]->isAfter(streakStartTick)) {
      streak = 0;
      multiplier = 1;
    }
    for (std::ptrdiff_t k = 0; k <= pass.passed; ++k) delete notes[k];
    notes.dropFront(static_cast<std::size_t>(pass.passed) + 1);
  }
  // The latest note still above the playfield, else the last note.
  const std::ptrdiff_t first = pass.firstToDraw;

  drawHitAnimation(dt);
  for (std::ptrdiff_t i = first; i >= 0; --i) notes[i]->draw();
  drawHud();
}

void Game::drawHitAnimation(uint32_t elapsed) {
  if (animClock < kFlashIdle) {
    int64_t advanced = int64_t{animClock} + elapsed;
    animClock = advanced > kFlashIdle ? kFlashIdle : static_cast<int32_t>(advanced);
  }
  const Stage& stage = *gStage;
  if (animClock < kFlashIdle) {
    int32_t frame = animClock / kFlashFrameMs;
    if (frame > 2) frame = 4 - frame;  // 0 1 2 1 0
    DDImage* image = flashImage(stage, hitKind, animClock % 2 != 0);
    if (image) image->drawFrame(frame, 0, 0, stage.width, stage.height);
    return;
  }
  if (stage.playBackground) stage.playBackground->draw(0, 0, stage.width, stage.height);
}
