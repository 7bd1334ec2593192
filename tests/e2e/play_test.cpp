// The real program, headless on the virtual clock, playing charts of our own
// from a scripted input: scoring, the miss signal, leaving, pausing, the end
// of the music and a chart out of order. 480 x 800 screen (scale 2, offset 80).
#include <gtest/gtest.h>

#include <filesystem>

#include "play_run.h"
#include "support/screenshot.h"

namespace {

using play_e2e::GameRun;
using test_support::near;
using test_support::nearColour;
using test_support::Rgb;
using Picture = test_support::Screenshot;

// The Play button's rest box is 56, 320, 372 x 98; its touch-up at 1030 starts the track.
constexpr int kPlayAt = 1000;
constexpr int kTrackStart = kPlayAt + 30;
// A note is in the middle of its hit zone 261 ms after its tick.
constexpr int kHitDelay = 261;
constexpr int kLaneY = 660;  // below the touch line (640)
constexpr int kLeft = 100, kLeftGap = 170, kMiddle = 240, kRightGap = 310, kRight = 400;

constexpr Rgb kMenuBackground = {20, 40, 90};
constexpr Rgb kPlayButton = {220, 40, 40};
constexpr Rgb kExitButton = {40, 40, 220};
constexpr Rgb kPlayfield = {60, 60, 60};
constexpr Rgb kBadge = {230, 120, 30};

// The fixture strips' colour of each digit.
Rgb scoreDigit(int d) {
  return {40 + 20 * d, 215 - 20 * d, 120};
}
Rgb streakDigit(int d) {
  return {120, 40 + 20 * d, 215 - 20 * d};
}

// Centre of HUD cell `cell` (0 to 5) in the score row or the streak row.
int cellX(int cell) {
  return (14 + 9 * cell) * 2 + 9;
}
constexpr int kScoreRowY = 158 * 2 + 13;
constexpr int kStreakRowY = (158 + 43) * 2 + 13;

void startTrack(GameRun& run) {
  run.tap(kPlayAt, 242, 369);
}

void expectMenuAtRest(const Picture& picture) {
  ASSERT_TRUE(picture.loaded());
  EXPECT_TRUE(nearColour(picture.at(242, 369), kPlayButton));
  EXPECT_TRUE(nearColour(picture.at(242, 585), kExitButton));
  EXPECT_TRUE(nearColour(picture.at(10, 200), kMenuBackground));
}

TEST(PlayEndToEnd, PerfectRunScoresWhatTheRulesPredict) {
  // Ten singles at x1 (10 points, multiplier 2 after the tenth), then three
  // full chords at x2: 22 points, a streak of 16.
  GameRun run(
      "# perfect run\n"
      "L 300\nM +300\nR +300\nL +300\nM +300\nR +300\nL +300\nM +300\nR +300\nL +300\n"
      "< +300\nv +300\n> +300\n");
  startTrack(run);
  const int lanes[] = {kLeft,   kMiddle, kRight, kLeft,    kMiddle, kRight,   kLeft,
                       kMiddle, kRight,  kLeft,  kLeftGap, kMiddle, kRightGap};
  for (int i = 0; i < 13; ++i) run.tap(kTrackStart + 300 * (i + 1) + kHitDelay, lanes[i], kLaneY);
  run.screenshot(5400, "hud.png");
  ASSERT_TRUE(run.run(6000));
  EXPECT_EQ(run.exitStatus(), 0);

  Picture hud(run.file("hud.png"));
  ASSERT_TRUE(hud.loaded());
  const int score[6] = {0, 0, 0, 0, 2, 2};
  for (int cell = 0; cell < 6; ++cell) {
    Rgb seen = hud.at(cellX(cell), kScoreRowY);
    EXPECT_TRUE(nearColour(seen, scoreDigit(score[cell]))) << "score cell " << cell;
  }
  for (int cell = 0; cell < 4; ++cell) {
    Rgb seen = hud.at(cellX(cell), kStreakRowY);
    for (int d = 0; d < 10; ++d)
      EXPECT_FALSE(near(seen, streakDigit(d), 4)) << "streak cell " << cell << " is blank";
  }
  EXPECT_TRUE(nearColour(hud.at(cellX(4), kStreakRowY), streakDigit(1)));
  EXPECT_TRUE(nearColour(hud.at(cellX(5), kStreakRowY), streakDigit(6)));
  EXPECT_TRUE(nearColour(hud.at(14, 284), kBadge));
  EXPECT_TRUE(nearColour(hud.at(29, (158 - 15) * 2 + 13), streakDigit(2))) << "multiplier digit";

  EXPECT_EQ(run.log(), "Initialization\nleftchord\nrightchord\nExiting...");
  EXPECT_TRUE(run.calls("NLedSetDevice(").empty()) << "no miss";
}

TEST(PlayEndToEnd, MissLightsTheLedForEightyMillisecondsOfFrames) {
  GameRun run("L 3000\n");
  startTrack(run);
  run.tap(2000, kLeft, kLaneY);  // the note is still far above: a miss
  ASSERT_TRUE(run.run(2600));
  auto led = run.calls("NLedSetDevice(");
  ASSERT_EQ(led.size(), 2u);
  EXPECT_NE(led[0].second.find("LedNum=1, OffOnBlink=1"), std::string::npos) << led[0].second;
  EXPECT_NE(led[1].second.find("LedNum=1, OffOnBlink=0"), std::string::npos) << led[1].second;
  EXPECT_GE(led[0].first, 2000);
  // 80 ms of frame time, counted from the frame before the miss.
  EXPECT_GE(led[1].first - led[0].first, 64);
  EXPECT_LE(led[1].first - led[0].first, 112);
}

TEST(PlayEndToEnd, BackZoneAndQuitKeyReturnToTheMenuAtRest) {
  struct Way {
    const char* what;
    std::string line;
  };
  for (const Way& way : {Way{"back zone", "2000 down 470 10"}, Way{"quit key", "2000 key 115"}}) {
    SCOPED_TRACE(way.what);
    GameRun run("L 5000\n");
    startTrack(run);
    run.input(way.line);
    run.screenshot(2100, "menu.png");
    run.input("2500 key 115");  // on the menu a quit key ends the program
    ASSERT_TRUE(run.run(60000));
    expectMenuAtRest(Picture(run.file("menu.png")));
    EXPECT_EQ(run.log(), "Initialization\nExiting...");
    auto calls = run.calls("");
    ASSERT_FALSE(calls.empty());
    EXPECT_LT(calls.back().first, 3000) << "the second quit key ended the program";
  }
}

TEST(PlayEndToEnd, PauseZonePausesAndATapResumesWithoutJudging) {
  GameRun run("L 2000\n");
  startTrack(run);
  run.tap(1500, 400, 300);  // pause zone
  run.screenshot(2000, "paused_early.png");
  run.screenshot(3400, "paused_late.png");
  run.tap(3500, kLeftGap, kLaneY);  // resumes; not judged, not logged
  // The note stood still for the 2000 ms of the pause.
  run.tap(kTrackStart + 2000 + kHitDelay + 2000, kLeft, kLaneY);
  run.screenshot(5600, "hud.png");
  ASSERT_TRUE(run.run(6000));

  Picture early(run.file("paused_early.png"));
  Picture late(run.file("paused_late.png"));
  ASSERT_TRUE(early.loaded() && late.loaded());
  for (int y = 0; y < 800; y += 40) {
    for (int x = 0; x < 480; x += 40) {
      Rgb a = early.at(x, y), b = late.at(x, y);
      ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b) << "the paused screen changed at " << x << "," << y;
    }
  }
  Picture hud(run.file("hud.png"));
  ASSERT_TRUE(hud.loaded());
  EXPECT_TRUE(nearColour(hud.at(cellX(5), kScoreRowY), scoreDigit(1)));
  EXPECT_TRUE(nearColour(hud.at(cellX(5), kStreakRowY), streakDigit(1)));
  EXPECT_EQ(run.log(), "Initialization\nExiting...");
  EXPECT_TRUE(run.calls("NLedSetDevice(").empty());
}

TEST(PlayEndToEnd, EndOfTheMusicReturnsToTheMenu) {
  // A chart without notes, and none at all: either way the music plays out.
  for (bool chartFile : {true, false}) {
    SCOPED_TRACE(chartFile ? "comments only" : "no chart file");
    GameRun run("# nothing to play\n");
    if (!chartFile) std::filesystem::remove(run.file("tracks/track1.txt"));
    startTrack(run);
    run.screenshot(4000, "playing.png");
    run.screenshot(7800, "menu.png");  // the 6-second music ends at about 7030
    ASSERT_TRUE(run.run(8000));
    Picture playing(run.file("playing.png"));
    ASSERT_TRUE(playing.loaded());
    EXPECT_TRUE(nearColour(playing.at(240, 700), kPlayfield));
    expectMenuAtRest(Picture(run.file("menu.png")));
    EXPECT_EQ(run.calls("RenderFile(").size(), 2u) << "the intro, then the track's music";
    EXPECT_EQ(run.log(), "Initialization\nExiting...");
  }
}

TEST(PlayEndToEnd, ChartOutOfOrderShowsItsMessageAndEndsTheProgram) {
  GameRun run("L 500\nR 400\nM 900\n");
  startTrack(run);
  ASSERT_TRUE(run.run(60000));
  EXPECT_EQ(run.exitStatus(), 0);
  EXPECT_NE(run.errors().find("Notification: Error in Track File: wrong note order on tick 400"),
            std::string::npos)
      << run.errors();
  EXPECT_EQ(run.log(), "Initialization\nExiting...");
  auto calls = run.calls("");
  ASSERT_FALSE(calls.empty());
  EXPECT_LT(calls.back().first, 2000) << "the program ended at the error, not at --until";
}

}  // namespace
