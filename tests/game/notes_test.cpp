// The note kinds: start position, motion and spread, the hit zone's edges and
// every cell of the touch table.
#include <gtest/gtest.h>

#include <memory>

#include "play_fixture.h"

namespace {

using play::noteAt;
using play::PlayFixture;

struct Screen {
  int width;
  int height;
};
// The small screen has scale 1 and offset 0, the tall one scale 2 and offset 80. Running both
// shows whether a rule depends on the offset.
constexpr Screen kSmall = {240, 320};
constexpr Screen kTall = {480, 800};

TEST(Note, StartsFromItsTick) {
  struct Case {
    Screen screen;
    int tick;
    double y;
  };
  // A note starts 0.092 units higher for each millisecond of its tick: 237 - 92 = 145 at tick
  // 1000. The tall screen adds its offset of 80 to both values.
  for (const Case& c :
       {Case{kSmall, 0, 237}, Case{kSmall, 1000, 145}, Case{kTall, 0, 317}, Case{kTall, 1000, 225}}) {
    // The fixture comes before the note because the constructor already uses the screen's offset.
    PlayFixture fixture(c.screen.width, c.screen.height);
    Note note(c.tick);
    EXPECT_NEAR(note.y, c.y, 1e-9) << c.screen.width << " tick " << c.tick;
    EXPECT_EQ(note.x, 120.0);
  }
}

// At 0.092 units per ms the largest tick lies about 197.6 million units above the start and the
// smallest as far below. A calculation that wrapped in 32 bits would swap the signs or land near
// the playfield.
TEST(Note, ExtremeTicksDoNotWrap) {
  PlayFixture fixture(240, 320);
  Note late(2147483647);
  // Written as a subtraction because 2147483648 does not fit an int, so the smallest int cannot be
  // written as one negated int literal.
  Note early(-2147483647 - 1);
  EXPECT_LT(late.y, -1.9e8);
  EXPECT_GT(early.y, 1.9e8);
  EXPECT_EQ(late.update(16), -1);
  EXPECT_EQ(early.update(16), 1);
}

TEST(Note, UpdateReportsAboveOnAndPastThePlayfield) {
  for (Screen screen : {kSmall, kTall}) {
    PlayFixture fixture(screen.width, screen.height);
    struct Case {
      double y;
      int result;
    };
    // TOP is 90 and BOTTOM 320 units below the offset; both are on the playfield.
    for (Case c : {Case{89.999, -1}, Case{90, 0}, Case{200, 0}, Case{320, 0}, Case{320.001, 1}}) {
      std::unique_ptr<Note> note(noteAt<LeftNote>(0, c.y));
      // An update of 0 ms only classifies the position, so the boundary values are tested exactly
      // as given.
      EXPECT_EQ(note->update(0), c.result) << screen.width << " y " << c.y;
      EXPECT_EQ(note->y, fixture.unitsY(c.y)) << "no time, no motion";
    }
  }
}

TEST(Note, MovesWithTimeAndSpreadsOutward) {
  PlayFixture fixture(480, 800);
  std::unique_ptr<Note> left(noteAt<LeftNote>(0, 90));
  std::unique_ptr<Note> right(noteAt<RightNote>(0, 90));
  std::unique_ptr<Note> middle(noteAt<Note>(0, 90));
  // Built by hand because noteAt returns a Note pointer, and the checks below need rightX, which
  // the outer chord has for its second head.
  auto outer = std::make_unique<OuterChordNote>(0);
  outer->y = fixture.unitsY(90);
  // From TOP to BOTTOM: 230 units at 0.092 units per ms.
  for (Note* note : {left.get(), right.get(), middle.get(), static_cast<Note*>(outer.get())}) {
    // 230 / 0.092 = 2500 ms, so one update crosses the whole playfield and ends on BOTTOM, which
    // still counts as inside. There the outer heads are 88 units from the centre: 120 - 88 = 32
    // and 120 + 88 = 208.
    EXPECT_EQ(note->update(2500), 0);
    EXPECT_NEAR(note->y, fixture.unitsY(320), 1e-9);
  }
  EXPECT_NEAR(left->x, 32, 1e-9);
  EXPECT_NEAR(right->x, 208, 1e-9);
  EXPECT_EQ(middle->x, 120);
  EXPECT_NEAR(outer->x, 32, 1e-9);
  EXPECT_NEAR(outer->rightX, 208, 1e-9);

  // 16 ms move it by about 1.5 units to 51.5, still above TOP at 90.
  std::unique_ptr<Note> above(noteAt<LeftChordNote>(0, 50));
  EXPECT_EQ(above->update(16), -1);
  EXPECT_EQ(above->x, 120) << "a head above the playfield keeps to the centre line";
}

TEST(Note, HitZoneEdgesAreInclusive) {
  for (Screen screen : {kSmall, kTall}) {
    PlayFixture fixture(screen.width, screen.height);
    struct Case {
      double y;
      JudgeResult result;
    };
    // The two sides differ on purpose for the judge: Early ends its search, NoHit lets it go on to
    // the next note.
    for (Case c : {Case{245.999, Early}, Case{246, SingleHit}, Case{276, SingleHit}, Case{276.001, NoHit}}) {
      std::unique_ptr<Note> note(noteAt<Note>(0, c.y));
      EXPECT_EQ(note->touchMiddle(), c.result) << screen.width << " y " << c.y;
    }
  }
}

TEST(Note, TouchTableOfEveryKind) {
  PlayFixture fixture(480, 800);
  Game& game = fixture.game();
  using Maker = Note* (*)(int, double);
  struct Answer {
    int points;
    int hitKind;
    JudgeResult result;  // NoHit: the kind does not answer the zone
  };
  // A hit kind of -1 is the value set before each touch, so this row entry also demands that the
  // flash is left alone.
  constexpr Answer no = {0, -1, NoHit};
  struct Row {
    const char* kind;
    Maker make;
    Answer zones[5];  // left, middle, right, left chord, right chord
  };
  const Row rows[] = {
      {"Note", noteAt<Note>, {no, {1, 1, SingleHit}, no, no, no}},
      {"LeftNote", noteAt<LeftNote>, {{1, 0, SingleHit}, no, no, no, no}},
      {"RightNote", noteAt<RightNote>, {no, no, {1, 2, SingleHit}, no, no}},
      {"LeftChordNote",
       noteAt<LeftChordNote>,
       {{1, 0, PartialChord}, {1, 1, PartialChord}, no, {2, 3, FullChord}, no}},
      {"RightChordNote",
       noteAt<RightChordNote>,
       {no, {1, 1, PartialChord}, {1, 2, PartialChord}, no, {2, 5, FullChord}}},
      {"OuterChordNote",
       noteAt<OuterChordNote>,
       {{1, 0, PartialChord}, {2, 4, FullChord}, {1, 2, PartialChord}, no, no}},
  };
  // The numbers follow the columns of the table, with the two gaps last, and not the order of the
  // zones across the screen.
  auto touch = [](Note& note, int zone) {
    switch (zone) {
      case 0:
        return note.touchLeft();
      case 1:
        return note.touchMiddle();
      case 2:
        return note.touchRight();
      case 3:
        return note.touchLeftChord();
      default:
        return note.touchRightChord();
    }
  };
  for (const Row& row : rows) {
    for (int zone = 0; zone < 5; ++zone) {
      SCOPED_TRACE(std::string(row.kind) + " zone " + std::to_string(zone));
      const Answer& answer = row.zones[zone];
      // Starting from 10 tells adding points from overwriting the score, and multiplier 1 leaves
      // the points as the table gives them.
      game.score = 10;
      game.multiplier = 1;
      game.hitKind = -1;
      // Deleted through the base: complete for every kind.
      std::unique_ptr<Note> inZone(row.make(0, 261));
      EXPECT_EQ(touch(*inZone, zone), answer.result);
      EXPECT_EQ(game.score, 10 + answer.points);
      EXPECT_EQ(game.hitKind, answer.hitKind);

      std::unique_ptr<Note> early(row.make(0, 200));
      std::unique_ptr<Note> late(row.make(0, 300));
      // A kind that does not answer the zone says NoHit even when it is early. Otherwise a left
      // note still on its way down would block a touch meant for the right lane.
      EXPECT_EQ(touch(*early, zone), answer.result == NoHit ? NoHit : Early);
      EXPECT_EQ(touch(*late, zone), NoHit);
      EXPECT_EQ(game.score, 10 + answer.points) << "outside the zone nothing is scored";
    }
  }
}

TEST(Note, DrawsItsHeadsFromTheImageHalves) {
  using play::blit;
  using play::Blit;
  using Maker = Note* (*)(int, double);
  struct Case {
    const char* what;
    Screen screen;
    Maker make;
    double y;
    std::vector<Blit> blits;
  };
  // The sizes follow 60 x (y - 90) / 230 cut to a whole number: 261 gives 44 and 265 gives 45,
  // doubled on the tall screen only after the cut. A left head ends at its x and a right head
  // begins there: at 261 the left x is about 54.6, and 54.6 - 44 gives 10. The middle head is
  // centred on 120.
  const Case cases[] = {
      {"left, small screen", kSmall, noteAt<LeftNote>, 261, {blit(10, 261, 44, 44, play::leftSingle())}},
      {"middle, small screen", kSmall, noteAt<Note>, 261, {blit(98, 261, 44, 44, play::middleSingle())}},
      {"right, small screen", kSmall, noteAt<RightNote>, 261, {blit(185, 261, 44, 44, play::rightSingle())}},
      {"left, tall screen", kTall, noteAt<LeftNote>, 261, {blit(21, 682, 88, 88, play::leftSingle())}},
      {"middle, tall screen", kTall, noteAt<Note>, 261, {blit(196, 682, 88, 88, play::middleSingle())}},
      {"right, tall screen", kTall, noteAt<RightNote>, 261, {blit(370, 682, 88, 88, play::rightSingle())}},
      {"left chord",
       kSmall,
       noteAt<LeftChordNote>,
       261,
       {blit(10, 261, 44, 44, play::leftChord()), blit(98, 261, 44, 44, play::middleChord())}},
      {"right chord",
       kSmall,
       noteAt<RightChordNote>,
       261,
       {blit(185, 261, 44, 44, play::rightChord()), blit(98, 261, 44, 44, play::middleChord())}},
      {"outer chord",
       kSmall,
       noteAt<OuterChordNote>,
       261,
       {blit(10, 261, 44, 44, play::leftChord()), blit(185, 261, 44, 44, play::rightChord())}},
      {"odd size: the single middle head is made even",
       kSmall,
       noteAt<Note>,
       265,
       {blit(97, 265, 46, 46, play::middleSingle())}},
      {"odd size: a chord's middle head keeps it",
       kSmall,
       noteAt<LeftChordNote>,
       265,
       {blit(8, 265, 45, 45, play::leftChord()), blit(98, 265, 45, 45, play::middleChord())}},
      {"at BOTTOM, full size", kSmall, noteAt<Note>, 320, {blit(90, 320, 60, 60, play::middleSingle())}},
      {"at TOP nothing", kSmall, noteAt<LeftNote>, 90, {}},
      {"past BOTTOM nothing", kSmall, noteAt<RightNote>, 320.001, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayFixture fixture(c.screen.width, c.screen.height);
    ASSERT_TRUE(fixture.play(""));
    std::unique_ptr<Note> note(c.make(0, c.y));
    // Leaves y as given; update is the step that spreads x to match it.
    note->update(0);
    play::traceFromHere();
    note->draw();
    // The whole list is compared, in order, so an extra blit fails a case as much as a missing
    // one, and an empty list demands that nothing is drawn.
    EXPECT_EQ(play::pictureBlits(), c.blits);
  }
}

TEST(Note, TickOrder) {
  PlayFixture fixture(240, 320);
  std::unique_ptr<Note> note(createNote(NoteKind::OuterChord, 500));
  EXPECT_EQ(note->getTick(), 500);
  // The comparison is strict: a note is not after its own tick.
  EXPECT_FALSE(note->isAfter(500));
  EXPECT_TRUE(note->isAfter(499));
  EXPECT_FALSE(note->isAfter(501));
  // Kind None creates no note, so a caller that passes on kinds from chart letters has to expect a
  // null pointer.
  EXPECT_EQ(createNote(NoteKind::None, 500), nullptr);
}

}  // namespace
