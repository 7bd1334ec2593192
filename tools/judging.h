// The game's judging of a touch, for tools that plan or follow touches
// without a running game: the zone under a touch, what each note kind answers
// in it, and where in a note's pass it stands in the middle of its hit zone.
#pragma once

#include "chart.h"
#include "notes.h"
#include "playfield_model.h"

namespace judging {

enum class Zone { Left, LeftChord, Middle, RightChord, Right };

// Lanes and gaps by x in screen pixels, each right edge included.
inline Zone zoneAt(int x, int scale) {
  if (x <= playfield::kLeftLaneEdge * scale) return Zone::Left;
  if (x <= playfield::kLeftChordEdge * scale) return Zone::LeftChord;
  if (x <= playfield::kMiddleLaneEdge * scale) return Zone::Middle;
  if (x <= playfield::kRightChordEdge * scale) return Zone::RightChord;
  return Zone::Right;
}

// What a note of this kind inside its hit zone answers a touch in the zone:
// NoHit, PartialChord, SingleHit or FullChord.
inline JudgeResult answer(NoteKind kind, Zone zone) {
  switch (kind) {
    case NoteKind::Left:
      return zone == Zone::Left ? SingleHit : NoHit;
    case NoteKind::Middle:
      return zone == Zone::Middle ? SingleHit : NoHit;
    case NoteKind::Right:
      return zone == Zone::Right ? SingleHit : NoHit;
    case NoteKind::LeftChord:
      return zone == Zone::LeftChord                        ? FullChord
             : (zone == Zone::Left || zone == Zone::Middle) ? PartialChord
                                                            : NoHit;
    case NoteKind::RightChord:
      return zone == Zone::RightChord                        ? FullChord
             : (zone == Zone::Middle || zone == Zone::Right) ? PartialChord
                                                             : NoHit;
    case NoteKind::OuterChord:
      return zone == Zone::Middle                          ? FullChord
             : (zone == Zone::Left || zone == Zone::Right) ? PartialChord
                                                           : NoHit;
    case NoteKind::None:
      break;
  }
  return NoHit;
}

// Track time after a note's tick at which the note stands in the middle of
// its hit zone (about 260.9 ms).
inline double hitCentreMs() {
  using namespace motion;
  return kLeadTime + ((kHitZoneTop + kHitZoneBottom) / 2.0 - kStartLine) / kSpeed;
}

}  // namespace judging
