// The playing screen's frame: the note pass with its removals and streak
// test, the hit flash's clock, frames and colours, and the drawing order.
#include <gtest/gtest.h>

#include "play_fixture.h"

namespace {

using play::blit;
using play::Blit;
using play::noteAt;
using play::PlayFixture;

// Traced blits carry only rectangles, so the height of the source rectangle is what tells the
// tests which colour's strip was drawn.
constexpr int kGreen = 800, kRed = 400, kBlue = 200;  // strip heights of the fixture images

// The streak breaks when the latest passed tick is later than streakStartTick. With a start of 450
// and ticks 400 and 500 passing, 500 > 450 clears the streak of 12; with a start of 500 the same
// two notes leave it alone.
TEST(Playfield, PassedNotesLeaveTogetherAndTheLatestDecidesTheStreak) {
  struct Case {
    const char* what;
    int streakStartTick;
    std::vector<int> passing;  // ticks of the notes just above BOTTOM
    bool streakSurvives;
  };
  const Case cases[] = {
      {"two notes of one tick pass in one step", 50, {100, 100}, false},
      {"a note of the streak's own tick does not break it", 500, {500}, true},
      {"one a millisecond later does", 500, {501}, false},
      {"the latest passed note stands for all", 500, {400, 500}, true},
      {"not the earliest", 450, {400, 500}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayFixture fixture(480, 800);
    ASSERT_TRUE(fixture.play(""));
    Game& game = fixture.game();
    std::vector<Note*> notes;
    for (int tick : c.passing) notes.push_back(noteAt<LeftNote>(tick, 319));
    // These two notes are too far up to pass in the same frame, so they must be exactly what is
    // left of the list.
    notes.push_back(noteAt<RightNote>(9000, 200));
    notes.push_back(noteAt<Note>(9500, 50));
    fixture.setNotes(notes);
    game.streak = 12;
    game.multiplier = 2;
    game.streakStartTick = c.streakStartTick;
    game.drawPlayfield(100);  // 9.2 units: past BOTTOM
    EXPECT_EQ(fixture.ticks(), (std::vector<int>{9000, 9500}));
    EXPECT_EQ(game.streak, c.streakSurvives ? 12 : 0);
    EXPECT_EQ(game.multiplier, c.streakSurvives ? 2 : 1);
  }
}

TEST(Playfield, NotesDrawnLatestFirstFromTheFirstAboveThePlayfield) {
  PlayFixture fixture(240, 320);
  ASSERT_TRUE(fixture.play(""));
  // A note above the playfield ends the drawing: the visible note after it
  // (only a chart with negative relative times makes one) is not drawn.
  fixture.setNotes({noteAt<Note>(1, 261), noteAt<Note>(2, 181), noteAt<Note>(3, 50), noteAt<Note>(4, 200)});
  // The trace starts after the play images are loaded, and a frame of 0 ms leaves each note where
  // it was placed, so the expected rows equal the y values above.
  play::traceFromHere();
  fixture.game().drawPlayfield(0);
  std::vector<Blit> blits = play::pictureBlits();
  // Background, the note at 181 (size 23, made even), the note at 261, then the HUD.
  ASSERT_GE(blits.size(), 3u);
  EXPECT_EQ(blits[0], blit(0, 0, 240, 320, play::background()));
  // Both notes are centred on x 120: 108 + 24 / 2 and 98 + 44 / 2. The one nearer the bottom is
  // drawn last and larger.
  EXPECT_EQ(blits[1], blit(108, 181, 24, 24, play::middleSingle()));
  EXPECT_EQ(blits[2], blit(98, 261, 44, 44, play::middleSingle()));
  // The seven HUD blits are six score digits and one streak digit; at multiplier 1 there is no
  // badge.
  EXPECT_EQ(blits.size(), 3u + 7u);
}

TEST(Playfield, EmptyListStillDrawsBackgroundAndHud) {
  PlayFixture fixture(480, 800);
  ASSERT_TRUE(fixture.play(""));
  play::traceFromHere();
  fixture.game().drawPlayfield(16);
  std::vector<Blit> blits = play::pictureBlits();
  ASSERT_EQ(blits.size(), 1u + 7u);
  EXPECT_EQ(blits[0], blit(0, 0, 480, 800, play::background()));
  EXPECT_EQ(blits[1].src.bottom, 26) << "then the score digits";
}

TEST(Playfield, FlashFramesRiseAndFallOverFourHundredMilliseconds) {
  PlayFixture fixture(480, 800);
  ASSERT_TRUE(fixture.play(""));
  Game& game = fixture.game();
  game.hitKind = 0;
  game.animClock = 0;
  // Clock after each 40 ms frame: 40 80 ... 360, then 400 (idle).
  const int frames[] = {0, 1, 1, 2, 2, 1, 1, 0, 0};
  // Each picture lasts 80 ms and the five steps show frames 0, 1, 2, 1, 0. A clock of 200 is in
  // step 200 / 80 = 2, the peak; 240 is in step 3, which falls back to frame 1.
  for (int frame : frames) {
    play::traceFromHere();
    game.drawHitAnimation(40);
    std::vector<Blit> blits = play::pictureBlits();
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_EQ(blits[0], blit(0, 0, 480, 800, play::flashFrame(frame, kGreen))) << "clock " << game.animClock;
  }
  play::traceFromHere();
  // The tenth call brings the clock to 400, where the plain background takes the strip's place.
  game.drawHitAnimation(40);
  EXPECT_EQ(game.animClock, 400);
  EXPECT_EQ(play::pictureBlits(), (std::vector<Blit>{blit(0, 0, 480, 800, play::background())}));
}

TEST(Playfield, FrameLongerThanTheFlashAfterAHitShowsNoFlash) {
  PlayFixture fixture(480, 800);
  ASSERT_TRUE(fixture.play(""));
  fixture.setNotes({noteAt<LeftNote>(100, 261)});
  Game& game = fixture.game();
  game.onTouchDown(100, 660);
  // A hit restarts the clock at 0. The next frame would carry it to 401, but it must stop at the
  // idle value 400.
  ASSERT_EQ(game.animClock, 0);
  play::traceFromHere();
  game.drawPlayfield(401);
  EXPECT_EQ(game.animClock, 400);
  std::vector<Blit> blits = play::pictureBlits();
  ASSERT_FALSE(blits.empty());
  EXPECT_EQ(blits[0], blit(0, 0, 480, 800, play::background()));
}

TEST(Playfield, FlashColourFollowsTheHitKindAndTheClockParity) {
  struct Case {
    int hitKind;
    int even;
    int odd;
  };
  const Case cases[] = {{0, kGreen, kGreen}, {1, kRed, kRed},    {2, kBlue, kBlue},
                        {3, kRed, kGreen},   {4, kBlue, kGreen}, {5, kRed, kBlue}};
  for (const Case& c : cases) {
    SCOPED_TRACE("hit kind " + std::to_string(c.hitKind));
    PlayFixture fixture(480, 800);
    ASSERT_TRUE(fixture.play(""));
    Game& game = fixture.game();
    game.hitKind = c.hitKind;
    game.animClock = 0;
    play::traceFromHere();
    // The two calls put the clock at 81 and then 82. Both lie in the 80 to 159 step, so only the
    // parity can change the picture: kind 3 shows green at 81 and red at 82.
    game.drawHitAnimation(81);  // odd, frame 1
    game.drawHitAnimation(1);   // even, frame 1
    EXPECT_EQ(play::pictureBlits(), (std::vector<Blit>{blit(0, 0, 480, 800, play::flashFrame(1, c.odd)),
                                                       blit(0, 0, 480, 800, play::flashFrame(1, c.even))}));
  }
}

}  // namespace
