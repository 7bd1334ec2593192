// The plain walks over every note that the note list's pass and the touch
// judging must match: a frame that updates every note from the last to the
// first, and a touch that asks every note from the first in turn.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "notes.h"

namespace play {

struct Walk {
  std::ptrdiff_t passed = -1;
  std::ptrdiff_t firstToDraw = -1;
};

// Every note updated, from the last to the first, until one has passed.
inline Walk walkEveryNote(std::vector<std::unique_ptr<Note>>& notes, uint32_t elapsed) {
  Walk walk;
  walk.firstToDraw = static_cast<std::ptrdiff_t>(notes.size()) - 1;
  for (std::ptrdiff_t i = walk.firstToDraw; i >= 0; --i) {
    int where = notes[size_t(i)]->update(elapsed);
    if (where == -1) walk.firstToDraw = i;
    if (where != 1) continue;
    walk.passed = i;
    notes.erase(notes.begin(), notes.begin() + i + 1);
    walk.firstToDraw -= i + 1;
    break;
  }
  return walk;
}

struct Answer {
  std::size_t index = 0;
  JudgeResult result = NoHit;
};

// The first note that answers the touch, hit or early; NoHit when none does.
// A hit scores through the Game as the touch would.
inline Answer touchEveryNote(std::vector<std::unique_ptr<Note>>& notes, JudgeResult (Note::*touch)()) {
  for (std::size_t i = 0; i < notes.size(); ++i) {
    JudgeResult result = (notes[i].get()->*touch)();
    if (result != NoHit) return {i, result};
  }
  return {};
}

}  // namespace play
