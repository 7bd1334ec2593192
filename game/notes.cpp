// The note kinds: start position from the tick, motion and perspective
// spread, head drawing from the two halves of the note images, and the
// touch operations with their points, flash colours and results.
#include "notes.h"

#include <kelvara.h>

#include <new>

#include "game.h"
#include "stage.h"

namespace {

using motion::kBottom;
using motion::kHitZoneBottom;
using motion::kHitZoneTop;
using motion::kLeadTime;
using motion::kSpeed;
using motion::kStartLine;
// lowestGroup() in note_list.cpp uses the same 90 as a literal. Change both together, or notes
// moved in bulk could count as above the playfield at heights where they should be drawn.
constexpr int kTop = 90;
// Layout units a lane edge moves sideways for each unit travelled below the top: 100 units down,
// it is 38.26 from the centre, so left heads end at 81.74 and right heads start at 158.26.
constexpr double kSpread = 88.0 / 230.0;
constexpr double kGrowth = 60.0 / 230.0;
constexpr int kMaxHeadSize = 60;
constexpr double kCentre = 120.0;
constexpr int kCentreUnits = 120;

// Flash colours of the hits (see drawHitAnimation).
using playfield::kBlue;
using playfield::kBlueGreen;
using playfield::kGreen;
using playfield::kRed;
using playfield::kRedBlue;
using playfield::kRedGreen;

double top() {
  return gStage->yOffset + kTop;
}

enum class Look { Single, Chord };

// One head, drawn as a square of `size` units: the single look is the left
// half of the note image, the chord look the right half.
void drawHead(DDImage* image, Look look, int left, double y, int size) {
  // A missing image only leaves the head undrawn; the note still moves and can still be hit.
  if (!image) return;
  const int width = image->getWidth();
  const int half = width / 2;
  const int scale = gStage->scale;
  const bool chord = look == Look::Chord;
  // left is already in pixels, while y and size are still in layout units and are scaled here.
  // With an odd image width the extra column goes to the chord half.
  image->draw(chord ? half : 0, 0, chord ? width : half, image->getHeight(), left,
              static_cast<int>(scale * y), size * scale, size * scale);
}

// A left head ends at x, a right head starts at x, a middle head is centred.
void drawLeftHead(Look look, double x, double y, int size) {
  drawHead(gStage->leftNote, look, static_cast<int>((x - size) * gStage->scale), y, size);
}
void drawRightHead(Look look, double x, double y, int size) {
  drawHead(gStage->rightNote, look, static_cast<int>(gStage->scale * x), y, size);
}
void drawMiddleHead(Look look, double y, int size) {
  drawHead(gStage->middleNote, look, (kCentreUnits - size / 2) * gStage->scale, y, size);
}

}  // namespace

Note::Note(int tick) : tick(tick), x(kCentre) {
  // 64 bits so that ticks near the 32-bit limits do not wrap.
  int64_t lead = int64_t{-kLeadTime} - tick;
  // A later tick gives a more negative lead and so a higher start. After tick + kLeadTime
  // milliseconds of travel the note stands at kStartLine. gStage must be set before any note is
  // built.
  y = static_cast<double>(lead) * kSpeed + static_cast<double>(gStage->yOffset + kStartLine);
}

// NoteList::advance() scales this same value to move its groups, so both paths must keep using it
// for bulk positions to match single updates bit for bit.
double noteTravel(uint32_t elapsedMs) {
  return static_cast<double>(elapsedMs) * kSpeed;
}

void Note::advance(uint32_t elapsedMs) {
  y = y + noteTravel(elapsedMs);
}

int Note::position() const {
  // NoteList::advance() reads these results: 1 marks a note to drop, -1 one still above the
  // playfield. A note exactly on either edge gives 0.
  if (y < top()) return -1;
  if (y > gStage->yOffset + kBottom) return 1;
  return 0;
}

bool Note::belowTop() const {
  return y > top();
}
double Note::leftHeadX() const {
  return kCentre - (y - top()) * kSpread;
}
double Note::rightHeadX() const {
  return (y - top()) * kSpread + kCentre;
}

bool Note::visible() const {
  // Strict at the top, where the head size would be zero, but the bottom edge still counts, as in
  // position().
  return y > top() && y <= gStage->yOffset + kBottom;
}

int Note::headSize() const {
  // Truncated, then capped: 100 units below the top gives 26.08, so 26; 300 gives 78, so 60. Above
  // the top it would be negative, so the draw methods check visible() first.
  int size = static_cast<int>((y - top()) * kGrowth);
  return size > kMaxHeadSize ? kMaxHeadSize : size;
}

JudgeResult Note::judge(int points, int kind, JudgeResult hit) {
  // A note already below the zone gives NoHit, which lets judgeTouch() go on to the next note; one
  // still above it gives Early, which ends the search. Both edges of the zone count as hits.
  if (y > gStage->yOffset + kHitZoneBottom) return NoHit;
  if (y < gStage->yOffset + kHitZoneTop) return Early;
  Game* game = gStage->game;
  game->addScore(points);
  game->setHitKind(kind);
  return hit;
}

int Note::followLeftLane(uint32_t elapsedMs) {
  advance(elapsedMs);
  // Above the top x keeps its old value, so notes moved in bulk lose nothing by skipping update().
  if (belowTop()) x = leftHeadX();
  return position();
}

int Note::followRightLane(uint32_t elapsedMs) {
  advance(elapsedMs);
  if (belowTop()) x = rightHeadX();
  return position();
}

int Note::update(uint32_t elapsedMs) {
  advance(elapsedMs);
  x = kCentre;
  return position();
}

void Note::draw() {
  if (!visible()) return;
  int size = headSize();
  // Only the single middle note evens its size, so that it sits centred.
  if (size % 2 != 0) size += 1;
  drawMiddleHead(Look::Single, y, size);
}

// NoHit for a lane the note does not use lets the search pass over it to a later note that does.
JudgeResult Note::touchLeft() {
  return NoHit;
}
JudgeResult Note::touchMiddle() {
  return judge(1, kRed, SingleHit);
}
JudgeResult Note::touchRight() {
  return NoHit;
}
JudgeResult Note::touchLeftChord() {
  return NoHit;
}
JudgeResult Note::touchRightChord() {
  return NoHit;
}
bool Note::isAfter(int other) {
  return tick > other;
}
int Note::getTick() {
  return tick;
}

int LeftNote::update(uint32_t elapsedMs) {
  return followLeftLane(elapsedMs);
}

void LeftNote::draw() {
  if (!visible()) return;
  drawLeftHead(Look::Single, x, y, headSize());
}

JudgeResult LeftNote::touchLeft() {
  return judge(1, kGreen, SingleHit);
}
// The base class is itself the middle note and scores here, so a left note has to refuse this
// touch explicitly.
JudgeResult LeftNote::touchMiddle() {
  return NoHit;
}

int RightNote::update(uint32_t elapsedMs) {
  return followRightLane(elapsedMs);
}

void RightNote::draw() {
  if (!visible()) return;
  drawRightHead(Look::Single, x, y, headSize());
}

JudgeResult RightNote::touchMiddle() {
  return NoHit;
}
JudgeResult RightNote::touchRight() {
  return judge(1, kBlue, SingleHit);
}

int LeftChordNote::update(uint32_t elapsedMs) {
  return followLeftLane(elapsedMs);
}

void LeftChordNote::draw() {
  if (!visible()) return;
  const int size = headSize();
  drawLeftHead(Look::Chord, x, y, size);
  drawMiddleHead(Look::Chord, y, size);
}

JudgeResult LeftChordNote::touchLeft() {
  return judge(1, kGreen, PartialChord);
}
JudgeResult LeftChordNote::touchMiddle() {
  return judge(1, kRed, PartialChord);
}
// One touch in the gap between the two heads plays both, for two points; touching either head's
// own lane earns one point and a partial chord.
JudgeResult LeftChordNote::touchLeftChord() {
  return judge(2, kRedGreen, FullChord);
}

int RightChordNote::update(uint32_t elapsedMs) {
  return followRightLane(elapsedMs);
}

void RightChordNote::draw() {
  if (!visible()) return;
  const int size = headSize();
  drawRightHead(Look::Chord, x, y, size);
  drawMiddleHead(Look::Chord, y, size);
}

JudgeResult RightChordNote::touchMiddle() {
  return judge(1, kRed, PartialChord);
}
JudgeResult RightChordNote::touchRight() {
  return judge(1, kBlue, PartialChord);
}
JudgeResult RightChordNote::touchRightChord() {
  return judge(2, kRedBlue, FullChord);
}

int OuterChordNote::update(uint32_t elapsedMs) {
  advance(elapsedMs);
  // draw() needs y below the top as well, so both edges have been set by the time they are used,
  // provided update() made the move.
  if (belowTop()) {
    x = leftHeadX();
    rightX = rightHeadX();
  }
  return position();
}

void OuterChordNote::draw() {
  if (!visible()) return;
  const int size = headSize();
  drawLeftHead(Look::Chord, x, y, size);
  drawRightHead(Look::Chord, rightX, y, size);
}

JudgeResult OuterChordNote::touchLeft() {
  return judge(1, kGreen, PartialChord);
}
JudgeResult OuterChordNote::touchMiddle() {
  // The gap between the two outer heads is the middle lane itself, so a middle touch plays the
  // full chord.
  return judge(2, kBlueGreen, FullChord);
}
JudgeResult OuterChordNote::touchRight() {
  return judge(1, kBlue, PartialChord);
}

// Returns null when memory runs out as well as for None, so callers must check. The caller owns
// the note, since NoteList never deletes what it holds.
Note* createNote(NoteKind kind, int tick) {
  switch (kind) {
    case NoteKind::Middle:
      return new (std::nothrow) Note(tick);
    case NoteKind::Left:
      return new (std::nothrow) LeftNote(tick);
    case NoteKind::Right:
      return new (std::nothrow) RightNote(tick);
    case NoteKind::LeftChord:
      return new (std::nothrow) LeftChordNote(tick);
    case NoteKind::RightChord:
      return new (std::nothrow) RightChordNote(tick);
    case NoteKind::OuterChord:
      return new (std::nothrow) OuterChordNote(tick);
    case NoteKind::None:
      break;
  }
  return nullptr;
}
