// The note family: one chart event on the playfield, moving down its lane in
// perspective, growing, drawn from the note images and judged against a touch.
// Positions are layout units; TOP is yOffset + 90, BOTTOM yOffset + 320.
#pragma once

#include <cstdint>

#include "chart.h"
#include "playfield_model.h"

// How every note moves and where a touch can hit it: milliseconds, and layout
// units below yOffset. Tools that follow the notes through a run use them too.
namespace motion {
inline constexpr double kSpeed = 0.092;  // layout units per ms
inline constexpr int kLeadTime = 750;    // a note stands on the start line at tick + this
inline constexpr int kStartLine = 306;
inline constexpr int kBottom = 320;  // past it a note has left the playfield
inline constexpr int kHitZoneTop = playfield::kHitZoneTop;
inline constexpr int kHitZoneBottom = playfield::kHitZoneBottom;
}  // namespace motion

// What a touch operation answers.
enum JudgeResult : int {
  Early = -1,        // the note has yet to reach the hit zone
  NoHit = 0,         // below the hit zone, or the kind does not answer the zone
  PartialChord = 1,  // one lane of a chord
  SingleHit = 2,
  FullChord = 3,
};

// The single middle-lane note, and the base of the other kinds. Every kind
// reads the Stage's scale, yOffset and note images and scores through its Game.
class Note {
 public:
  explicit Note(int tick);
  // Virtual so that the owner deletes any kind through a Note pointer.
  virtual ~Note() = default;

  // Moves the note by elapsedMs: -1 above the playfield, 0 on it, 1 past its bottom.
  virtual int update(uint32_t elapsedMs);
  virtual void draw();
  // A hit adds the kind's points, sets the flash colour and returns its result.
  virtual JudgeResult touchLeft();
  virtual JudgeResult touchMiddle();
  virtual JudgeResult touchRight();
  virtual JudgeResult touchLeftChord();
  virtual JudgeResult touchRightChord();
  virtual bool isAfter(int tick);
  virtual int getTick();

  int32_t tick;
  // For a left head its right edge, for a right head its left edge; 120 for the middle.
  double x;
  // Top edge of the heads, increasing downwards.
  double y;

 protected:
  // Adds elapsedMs of motion to y.
  void advance(uint32_t elapsedMs);
  // update for a kind whose x is a left head's or a right head's.
  int followLeftLane(uint32_t elapsedMs);
  int followRightLane(uint32_t elapsedMs);
  // The update result for the current y.
  int position() const;
  // x of a left or a right head at the current y.
  double leftHeadX() const;
  double rightHeadX() const;
  bool belowTop() const;
  // The touch operation's three steps: outside the hit zone 0 or -1; inside,
  // score `points`, show flash `kind` and answer `hit`.
  JudgeResult judge(int points, int kind, JudgeResult hit);
  // Head size in units at the current y, capped at 60.
  int headSize() const;
  // True when the note is on the visible part of the playfield.
  bool visible() const;
};

class LeftNote : public Note {
 public:
  using Note::Note;
  int update(uint32_t elapsedMs) override;
  void draw() override;
  JudgeResult touchLeft() override;
  JudgeResult touchMiddle() override;
};

class RightNote : public Note {
 public:
  using Note::Note;
  int update(uint32_t elapsedMs) override;
  void draw() override;
  JudgeResult touchMiddle() override;
  JudgeResult touchRight() override;
};

class LeftChordNote : public Note {
 public:
  using Note::Note;
  int update(uint32_t elapsedMs) override;
  void draw() override;
  JudgeResult touchLeft() override;
  JudgeResult touchMiddle() override;
  JudgeResult touchLeftChord() override;
};

class RightChordNote : public Note {
 public:
  using Note::Note;
  int update(uint32_t elapsedMs) override;
  void draw() override;
  JudgeResult touchMiddle() override;
  JudgeResult touchRight() override;
  JudgeResult touchRightChord() override;
};

class OuterChordNote : public Note {
 public:
  using Note::Note;
  int update(uint32_t elapsedMs) override;
  void draw() override;
  JudgeResult touchLeft() override;
  JudgeResult touchMiddle() override;
  JudgeResult touchRight() override;

  // Left edge of the right-hand head; set by update, unused before.
  double rightX = 0;
};

// How far every note moves in elapsedMs, in layout units.
double noteTravel(uint32_t elapsedMs);

// A new note of the kind; null for NoteKind::None or when it cannot be allocated.
Note* createNote(NoteKind kind, int tick);
