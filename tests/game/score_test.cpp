// Score, streak and multiplier rules, and the HUD's digit cells and badge.
#include <gtest/gtest.h>

#include <limits>

#include "play_fixture.h"

namespace {

using play::blit;
using play::Blit;
using play::noteAt;
using play::PlayFixture;

TEST(Score, StreakRaisesTheMultiplierInSteps) {
  PlayFixture fixture(240, 320);
  Game& game = fixture.game();
  struct Case {
    int streak;
    int n;
    int streakAfter;
    int multiplier;
  };
  // The multiplier becomes 2 at a streak of 10, 3 at 25 and 4 at 50, and 23 + 2 shows that a step
  // of two reaches the next level as well. Adding 0 is the miss: it clears the streak and the
  // multiplier. At the top of the int range the streak stays at the maximum instead of wrapping.
  const Case cases[] = {
      {0, 1, 1, 1},   {8, 1, 9, 1},
      {9, 1, 10, 2},  {23, 1, 24, 2},
      {23, 2, 25, 3}, {48, 1, 49, 3},
      {49, 1, 50, 4}, {400, 2, 402, 4},
      {30, 0, 0, 1},  {std::numeric_limits<int32_t>::max(), 2, std::numeric_limits<int32_t>::max(), 4}};
  for (const Case& c : cases) {
    game.streak = c.streak;
    // Starting from 3 shows that the multiplier is worked out afresh from the streak: 8 + 1 = 9
    // must bring it down to 1.
    game.multiplier = 3;
    game.addStreak(c.n);
    EXPECT_EQ(game.streak, c.streakAfter) << c.streak << " + " << c.n;
    EXPECT_EQ(game.multiplier, c.multiplier) << c.streak << " + " << c.n;
  }
}

TEST(Score, PointsTimesTheMultiplierNeverBelowZero) {
  PlayFixture fixture(240, 320);
  Game& game = fixture.game();
  struct Case {
    int score;
    int multiplier;
    int points;
    int after;
  };
  // The sum is score + multiplier x points, held between 0 and the int maximum: 10 + 3 x 2 = 16,
  // while 3 - 5 stops at 0 and the last row stops at the maximum rather than overflowing.
  const Case cases[] = {{0, 1, 1, 1},
                        {10, 3, 2, 16},
                        {3, 1, -5, 0},
                        {std::numeric_limits<int32_t>::max() - 1, 4, 2, std::numeric_limits<int32_t>::max()}};
  for (const Case& c : cases) {
    game.score = c.score;
    game.multiplier = c.multiplier;
    game.addScore(c.points);
    EXPECT_EQ(game.score, c.after) << c.score << " + " << c.multiplier << " x " << c.points;
  }
}

TEST(Score, ElevenHitsFromAFreshStartScoreTwelve) {
  PlayFixture fixture(480, 800);
  ASSERT_TRUE(fixture.play(""));
  Game& game = fixture.game();
  std::vector<Note*> notes;
  // All eleven notes stand at one place in the left lane, so the same touch can hit them one after
  // another, each hit taking a note off the list.
  for (int i = 0; i < 11; ++i) notes.push_back(noteAt<LeftNote>(100 * (i + 1), 261));
  fixture.setNotes(notes);
  for (int i = 0; i < 10; ++i) game.onTouchDown(100, 660);
  EXPECT_EQ(game.score, 10) << "the tenth hit is still scored at x1";
  EXPECT_EQ(game.multiplier, 2);
  game.onTouchDown(100, 660);
  // Ten hits at x1 give 10 and the tenth raises the multiplier to 2, so the eleventh adds 2.
  EXPECT_EQ(game.score, 12);
  EXPECT_EQ(game.streak, 11);
  // The start tick stays that of the first note hit, 100, through the whole streak.
  EXPECT_EQ(game.streakStartTick, 100);
  EXPECT_TRUE(game.notes.empty());
}

// The HUD's cells on 480 x 800: base row 158, scale 2.
std::vector<Blit> row(const int (&digits)[6], int y, bool streak) {
  std::vector<Blit> out;
  for (int cell = 0; cell < 6; ++cell) {
    // A blank cell is skipped but keeps its column, so a lone streak digit stands in cell 5 at x
    // (14 + 45) x 2 = 118.
    if (digits[cell] < 0) continue;  // blank
    RECT src = streak ? play::streakDigit(digits[cell]) : play::scoreDigit(digits[cell]);
    out.push_back(blit((14 + 9 * cell) * 2, y, 18, 26, src));
  }
  return out;
}

TEST(Score, HudCells) {
  struct Case {
    const char* what;
    int score;
    int streak;
    int multiplier;
    int scoreDigits[6];
    int streakDigits[6];  // -1: blank cell
  };
  const Case cases[] = {
      {"leading zeros of the score", 42, 7, 1, {0, 0, 0, 0, 4, 2}, {-1, -1, -1, -1, -1, 7}},
      {"zero score, zero streak", 0, 0, 1, {0, 0, 0, 0, 0, 0}, {-1, -1, -1, -1, -1, 0}},
      {"inner zeros of the streak", 5, 1030, 4, {0, 0, 0, 0, 0, 5}, {-1, -1, 1, 0, 3, 0}},
      {"a million or more shows as nines", 1234567, 1000000, 4, {9, 9, 9, 9, 9, 9}, {9, 9, 9, 9, 9, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayFixture fixture(480, 800);
    ASSERT_TRUE(fixture.play(""));
    Game& game = fixture.game();
    game.score = c.score;
    game.streak = c.streak;
    game.multiplier = c.multiplier;
    play::traceFromHere();
    game.drawHud();
    // The order of this list is part of the test: score row, then badge with its digit, then
    // streak row. The rows are 158 x 2 = 316 and (158 + 43) x 2 = 402.
    std::vector<Blit> expected = row(c.scoreDigits, 316, false);
    if (c.multiplier != 1) {
      expected.push_back(blit(12, 282, 32, 32, play::badge()));
      expected.push_back(blit(20, 286, 18, 26, play::streakDigit(c.multiplier)));
    }
    for (const Blit& b : row(c.streakDigits, 402, true)) expected.push_back(b);
    EXPECT_EQ(play::pictureBlits(), expected);
  }
}

TEST(Score, HudRowsFollowTheScreenShape) {
  struct Case {
    int width;
    int height;
    int firstCellY;  // -1: no HUD
  };
  // Square screens have no HUD. Between 240 x 320 and 240 x 400 the row moves down by the 80 extra
  // rows, from 78 to 158.
  for (Case c : {Case{240, 240, -1}, Case{480, 480, -1}, Case{240, 320, 78}, Case{240, 400, 158}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    PlayFixture fixture(c.width, c.height);
    ASSERT_TRUE(fixture.play(""));
    play::traceFromHere();
    fixture.game().drawHud();
    std::vector<Blit> blits = play::pictureBlits();
    if (c.firstCellY < 0) {
      EXPECT_TRUE(blits.empty());
      continue;
    }
    ASSERT_EQ(blits.size(), 7u);
    EXPECT_EQ(blits[0], blit(14, c.firstCellY, 9, 13, play::scoreDigit(0)));
    // The seventh blit is the streak's last cell, at x 14 + 9 x 5 = 59 and 43 rows below the
    // score.
    EXPECT_EQ(blits[6], blit(59, c.firstCellY + 43, 9, 13, play::streakDigit(0)));
  }
}

}  // namespace
