// Judging touches during play: the zones and their edges, the search for the
// first answering note, the chord log lines, and hits, partial chords and
// misses; and on long charts while they play, the same outcome as a search
// that asks every note.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

#include "plain_walk.h"
#include "play_fixture.h"

namespace {

using play::noteAt;
using play::PlayFixture;

// On 480 x 800 (scale 2, offset 80) the touch line is at y 640.
constexpr int kLineY = 660;

// The notes come from a function, not a ready list, because a note's position depends on the
// screen of the current fixture, and the table of cases is built before any fixture exists.
struct Case {
  const char* what;
  std::function<std::vector<Note*>()> notes;
  int streak;
  int multiplier;
  int x;
  int y;
  // Expected afterwards.
  int score;
  int streakAfter;
  int multiplierAfter;
  std::vector<int> ticksLeft;
  bool miss;  // LED signal started, no flash
  const char* log;
};

// Plays one touch on a fresh game and compares everything it may change. The streak and multiplier
// are set after play() has started the game, so that the case's values are the ones the touch
// meets.
void run(const Case& c) {
  SCOPED_TRACE(c.what);
  PlayFixture fixture(480, 800);
  ASSERT_TRUE(fixture.play(""));
  Game& game = fixture.game();
  std::vector<Note*> initial = c.notes();
  const size_t before = initial.size();
  fixture.setNotes(initial);
  game.streak = c.streak;
  game.multiplier = c.multiplier;
  play::traceFromHere();
  game.onTouchDown(c.x, c.y);
  EXPECT_EQ(game.state, Playing);
  EXPECT_EQ(game.score, c.score);
  EXPECT_EQ(game.streak, c.streakAfter);
  EXPECT_EQ(game.multiplier, c.multiplierAfter);
  EXPECT_EQ(fixture.ticks(), c.ticksLeft);
  EXPECT_EQ(game.ledCountdown, c.miss ? 80 : 0);
  // A miss makes exactly one LED call. A hit, and a touch above the touch line, make none.
  EXPECT_EQ(device::testing::traceCalls("NLedSetDevice(").size(), c.miss ? 1u : 0u);
  // A hit is recognised by the list getting shorter, so a partial chord counts as one too. A hit
  // restarts the flash clock at 0; otherwise it stays at 400, also for a touch that is neither hit
  // nor miss.
  bool hit = c.ticksLeft.size() < before;
  EXPECT_EQ(game.animClock, hit ? 0 : 400);
  EXPECT_EQ(fixture.finish(), std::string("Initialization\n") + c.log + "Exiting...");
}

TEST(Judge, SearchAndEffects) {
  // Points are multiplied before the streak changes the multiplier. A full chord at streak 9
  // scores 2 x 1 and only then makes the streak 11 and the multiplier 2. A single adds 1 to the
  // streak, a full chord 2, and a partial chord or a miss sets it to 0 and the multiplier to 1.
  const Case cases[] = {
      {.what = "two notes of one lane: the earlier is hit",
       .notes =
           [] {
             // Both notes lie in the hit zone, which runs from 246 to 276, so their place in the
             // list decides and not how far down they are.
             return std::vector<Note*>{noteAt<LeftNote>(100, 261), noteAt<LeftNote>(200, 250)};
           },
       .streak = 0,
       .multiplier = 1,
       .x = 100,
       .y = kLineY,
       .score = 1,
       .streakAfter = 1,
       .multiplierAfter = 1,
       .ticksLeft = {200},
       .miss = false,
       .log = ""},
      {.what = "a chord before a single answers first, partly",
       .notes =
           [] {
             // The left lane is only half of this chord: 1 point x 3 gives score 3, then the
             // streak of 30 falls to 0. The single behind it stays in the list, since one touch
             // takes one note.
             return std::vector<Note*>{noteAt<LeftChordNote>(100, 261), noteAt<LeftNote>(200, 261)};
           },
       .streak = 30,
       .multiplier = 3,
       .x = 100,
       .y = kLineY,
       .score = 3,
       .streakAfter = 0,
       .multiplierAfter = 1,
       .ticksLeft = {200},
       .miss = false,
       .log = ""},
      {.what = "the outer chord is hit fully on the middle lane",
       .notes = [] { return std::vector<Note*>{noteAt<OuterChordNote>(100, 261)}; },
       .streak = 3,
       .multiplier = 1,
       .x = 240,
       .y = kLineY,
       .score = 2,
       .streakAfter = 5,
       .multiplierAfter = 1,
       .ticksLeft = {},
       .miss = false,
       .log = ""},
      {.what = "a full chord at streak 9 scores at x1 and lifts the multiplier",
       .notes = [] { return std::vector<Note*>{noteAt<LeftChordNote>(100, 261)}; },
       .streak = 9,
       .multiplier = 1,
       .x = 170,
       .y = kLineY,
       .score = 2,
       .streakAfter = 11,
       .multiplierAfter = 2,
       .ticksLeft = {},
       .miss = false,
       .log = "leftchord\n"},
      {.what = "a gap touch with only singles is a miss and still logged",
       .notes =
           [] {
             // x 170 lies in the gap between 140 and 200, which asks for a left chord. No single
             // answers a gap, whatever its lane. The log line tells which gap was touched, not
             // that a chord was hit.
             return std::vector<Note*>{noteAt<LeftNote>(100, 261), noteAt<Note>(100, 261),
                                       noteAt<RightNote>(100, 261)};
           },
       .streak = 4,
       .multiplier = 1,
       .x = 170,
       .y = kLineY,
       .score = 0,
       .streakAfter = 0,
       .multiplierAfter = 1,
       .ticksLeft = {100, 100, 100},
       .miss = true,
       .log = "leftchord\n"},
      {.what = "the right gap logs its own line",
       .notes = [] { return std::vector<Note*>{noteAt<RightChordNote>(100, 261)}; },
       .streak = 0,
       .multiplier = 1,
       .x = 310,
       .y = kLineY,
       .score = 2,
       .streakAfter = 2,
       .multiplierAfter = 1,
       .ticksLeft = {},
       .miss = false,
       .log = "rightchord\n"},
      {.what = "an early note blocks the search",
       .notes =
           [] {
             // The middle note does not answer the left lane and is passed over. The left note at
             // 200 does, but is still above 246, and that ends the search as a miss, so the note
             // at 261 behind it is not reached.
             return std::vector<Note*>{noteAt<Note>(100, 261), noteAt<LeftNote>(200, 200),
                                       noteAt<LeftNote>(300, 261)};
           },
       .streak = 12,
       .multiplier = 2,
       .x = 100,
       .y = kLineY,
       .score = 0,
       .streakAfter = 0,
       .multiplierAfter = 1,
       .ticksLeft = {100, 200, 300},
       .miss = true,
       .log = ""},
      {.what = "notes past the zone are passed over",
       .notes =
           [] {
             // A note at 290 is below the zone's end at 276 and gives no answer, unlike an early
             // one, so the search goes on to the next note.
             return std::vector<Note*>{noteAt<RightNote>(100, 290), noteAt<RightNote>(200, 261)};
           },
       .streak = 0,
       .multiplier = 1,
       .x = 400,
       .y = kLineY,
       .score = 1,
       .streakAfter = 1,
       .multiplierAfter = 1,
       .ticksLeft = {100},
       .miss = false,
       .log = ""},
      {.what = "an empty list is a miss",
       .notes = [] { return std::vector<Note*>{}; },
       .streak = 7,
       .multiplier = 1,
       .x = 240,
       .y = kLineY,
       .score = 0,
       .streakAfter = 0,
       .multiplierAfter = 1,
       .ticksLeft = {},
       .miss = true,
       .log = ""},
      {.what = "above the touch line nothing happens",
       .notes = [] { return std::vector<Note*>{noteAt<LeftNote>(100, 261)}; },
       .streak = 7,
       .multiplier = 1,
       .x = 100,
       .y = 639,
       .score = 0,
       .streakAfter = 7,
       .multiplierAfter = 1,
       .ticksLeft = {100},
       .miss = false,
       .log = ""},
      {.what = "on the touch line the touch is judged",
       .notes = [] { return std::vector<Note*>{noteAt<LeftNote>(100, 261)}; },
       .streak = 7,
       .multiplier = 1,
       .x = 100,
       .y = 640,
       .score = 1,
       .streakAfter = 8,
       .multiplierAfter = 1,
       .ticksLeft = {},
       .miss = false,
       .log = ""},
  };
  for (const Case& c : cases) run(c);
}

TEST(Judge, ZoneEdgesBelongToTheLeftSide) {
  // One note of each kind that can tell the zones apart by its flash colour:
  // left 0, left chord 3, middle 1, right chord 5, right 2.
  struct Edge {
    int x;
    int hitKind;
  };
  // Each pair holds the last x of one zone and the first x of the next.
  const Edge edges[] = {{0, 0},   {140, 0}, {141, 3}, {200, 3}, {201, 1},
                        {280, 1}, {281, 5}, {340, 5}, {341, 2}, {479, 2}};
  for (Edge edge : edges) {
    SCOPED_TRACE("x " + std::to_string(edge.x));
    // A hit takes its note out of the list, so each edge needs a new game with all five notes.
    PlayFixture fixture(480, 800);
    ASSERT_TRUE(fixture.play(""));
    // The chords stand before the middle and right singles, so they answer those lanes first, as
    // partial hits. The flash kind is still 1 or 2, because a partial chord flashes in the colour
    // of the touched lane.
    fixture.setNotes({noteAt<LeftNote>(1, 261), noteAt<LeftChordNote>(2, 261), noteAt<Note>(3, 261),
                      noteAt<RightChordNote>(4, 261), noteAt<RightNote>(5, 261)});
    fixture.game().onTouchDown(edge.x, kLineY);
    EXPECT_EQ(fixture.game().hitKind, edge.hitKind);
  }
}

TEST(Judge, PauseZoneBoundsAreStrict) {
  struct Point {
    int x;
    int y;
    bool pauses;
  };
  // The zone is 350 < x < 440 and 260 < y < 400 in screen pixels. The first two points are just
  // inside opposite corners; each of the other four lies on one side with its other coordinate
  // well inside.
  const Point points[] = {{351, 261, true},  {439, 399, true},  {350, 300, false},
                          {440, 300, false}, {400, 260, false}, {400, 400, false}};
  for (Point p : points) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    PlayFixture fixture(480, 800);
    ASSERT_TRUE(fixture.play(""));
    fixture.game().onTouchDown(p.x, p.y);
    EXPECT_EQ(fixture.game().state, p.pauses ? Paused : Playing);
    EXPECT_EQ(fixture.game().ledCountdown, 0) << "above the touch line: never a miss";
  }
}

}  // namespace

namespace {

TEST(Judge, EveryMissLightsTheLedForAFullEightyMilliseconds) {
  PlayFixture fixture(480, 800);
  ASSERT_TRUE(fixture.play(""));
  Game& game = fixture.game();
  // The chart is empty, so any touch below the touch line is a miss.
  game.onTouchDown(100, kLineY);
  ASSERT_EQ(game.ledCountdown, 80);
  // Moving the last frame 30 ms into the past makes the next frame 30 ms long, which leaves 80 -
  // 30 = 50.
  game.lastFrameTime = GetTickCount() - 30;
  game.runFrame();
  ASSERT_EQ(game.ledCountdown, 50);
  // A second miss while the LED is still lit starts its time again.
  game.onTouchDown(100, kLineY);
  // The time is set again, not added to: 80, neither 130 nor the 50 that was left.
  EXPECT_EQ(game.ledCountdown, 80);
}

}  // namespace

namespace {

struct LongChart {
  const char* what;
  std::vector<int32_t> ticks;
  std::vector<NoteKind> kinds;  // in turn
};

std::vector<LongChart> longCharts() {
  const std::vector<NoteKind> every = {NoteKind::Left,      NoteKind::Middle,     NoteKind::Right,
                                       NoteKind::LeftChord, NoteKind::RightChord, NoteKind::OuterChord};
  std::vector<int32_t> steady, pairs, backwards;
  for (int i = 0; i < 3000; ++i) steady.push_back(i * 40);
  // The integer division puts two neighbours on one tick: notes 0 and 1 at 0, notes 2 and 3 at 90.
  for (int i = 0; i < 3000; ++i) pairs.push_back(i / 2 * 90);
  std::mt19937 random(5);
  int32_t tick = 3000;
  // Steps run from -100 to 199, so ticks sometimes go back while the chart as a whole moves
  // forward. The fixed seed gives the same chart on each run, so a failing frame can be repeated.
  for (int i = 0; i < 2000; ++i) backwards.push_back(tick += int32_t(random() % 300) - 100);
  return {
      {"every kind, a note every 40 ms", steady, every},
      {"singles only: a gap touch finds no note at all",
       steady,
       {NoteKind::Left, NoteKind::Middle, NoteKind::Right}},
      {"chords of two notes on one tick", pairs, every},
      {"out of order", backwards, every},
  };
}

// Touches on every zone while long charts play, each judged against the
// search that asks every note in turn: the same note is hit, with the same
// score and flash, and a miss is a miss.
TEST(Judge, TouchesOnALongChartFindWhatAskingEveryNoteFinds) {
  using Touch = JudgeResult (Note::*)();
  // The order must match xs below, since one index picks both the position for the game and the
  // question for the plain search.
  const Touch touches[] = {&Note::touchLeft, &Note::touchLeftChord, &Note::touchMiddle,
                           &Note::touchRightChord, &Note::touchRight};
  for (const LongChart& chart : longCharts()) {
    for (int screen : {0, 1}) {
      SCOPED_TRACE(std::string(chart.what) + (screen ? " on 240x240" : " on 480x800"));
      PlayFixture fixture(screen ? 240 : 480, screen ? 240 : 800);
      ASSERT_TRUE(fixture.play(""));
      Game& game = fixture.game();
      const int scale = fixture.stage().scale;
      // The right edge of each zone, and one past the last gap.
      const int xs[] = {playfield::kLeftLaneEdge * scale, playfield::kLeftChordEdge * scale,
                        playfield::kMiddleLaneEdge * scale, playfield::kRightChordEdge * scale,
                        playfield::kRightChordEdge * scale + 1};
      // This is the first row that counts as a touch on the lanes; one pixel higher would be
      // ignored by onTouchDown.
      const int y = (fixture.stage().yOffset + playfield::kTouchLine) * scale;
      // Two separate sets of equal notes: the plain search moves and removes its own, while the
      // game's list works on the others. Sharing notes would move each of them twice per frame.
      std::vector<std::unique_ptr<Note>> asked;
      std::vector<Note*> listed;
      for (size_t i = 0; i < chart.ticks.size(); ++i) {
        NoteKind kind = chart.kinds[i % chart.kinds.size()];
        asked.emplace_back(createNote(kind, chart.ticks[i]));
        listed.push_back(createNote(kind, chart.ticks[i]));
      }
      fixture.setNotes(listed);
      NoteList& list = game.notes;

      int hits = 0;
      for (int frame = 0; frame < 1500; ++frame) {
        const size_t zone = size_t(frame) % std::size(xs);
        // The search that asks every note scores through the Game: its
        // score and flash are the expectation, then the Game's are put back.
        const int32_t score = game.score;
        const int32_t hitKind = game.hitKind;
        // This has to run before judgeTouch, which may change the multiplier; both searches then
        // score with the multiplier that held before the touch.
        play::Answer answer = play::touchEveryNote(asked, touches[zone]);
        const int32_t expectedScore = game.score;
        const int32_t expectedKind = game.hitKind;
        // Without this, judgeTouch would add its points on top of those the plain search has just
        // scored.
        game.score = score;
        game.hitKind = hitKind;
        if (answer.result > NoHit) asked.erase(asked.begin() + std::ptrdiff_t(answer.index));
        hits += answer.result > NoHit;

        // Cleared so that 80 afterwards can only come from this touch and not from a miss a few
        // frames earlier.
        game.ledCountdown = 0;
        game.judgeTouch(xs[zone], y);
        ASSERT_EQ(game.score, expectedScore) << "frame " << frame;
        ASSERT_EQ(game.hitKind, expectedKind) << "frame " << frame;
        ASSERT_EQ(game.ledCountdown, answer.result > NoHit ? 0 : 80) << "frame " << frame;
        ASSERT_EQ(list.size(), asked.size()) << "frame " << frame;
        // The sizes were found equal just above, so the index is valid in both lists. Comparing
        // ticks shows that the same note was removed, not just the same number of notes.
        for (size_t i = 0; i < asked.size(); ++i)
          ASSERT_EQ(list[i]->tick, asked[i]->tick) << frame << " " << i;

        // Both sides advance by the same 16 ms after the touch, so the next touch meets notes in
        // equal positions.
        play::Walk walk = play::walkEveryNote(asked, 16);
        NoteList::Pass pass = list.advance(16);
        ASSERT_EQ(pass.passed, walk.passed) << "frame " << frame;
        // passed is the index of the last note that left the playfield, or -1 when none did, which
        // skips the loop. The notes are deleted before dropFront takes them off the list, because
        // their pointers are gone afterwards. With passed at 1, notes 0 and 1 are deleted and 2
        // are dropped.
        for (std::ptrdiff_t k = 0; k <= pass.passed; ++k) delete list[size_t(k)];
        if (pass.passed >= 0) list.dropFront(size_t(pass.passed) + 1);
      }
      EXPECT_GT(hits, 100) << "the touches must reach notes in the hit zone";
    }
  }
}

}  // namespace
