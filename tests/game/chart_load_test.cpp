// Starting a track: the play state reset, the chart's notes in file order,
// the music and the frame clock; a missing chart; a chart out of order; no
// memory for the notes; the progress of a long load.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <new>
#include <string>
#include <typeinfo>

#include "load_progress.h"
#include "play_fixture.h"

namespace {

// How many more allocations `new (std::nothrow)` grants; negative: all.
std::atomic<long> gNothrowGrants{-1};

}  // namespace

// Every note is made with `new (std::nothrow)`: this one can be told to fail.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // The count sinks by one with each grant and stays at 0, where every further request fails: with
  // 3, three allocations succeed and the fourth returns null.
  long left = gNothrowGrants.load();
  if (left == 0) return nullptr;
  if (left > 0) gNothrowGrants.store(left - 1);
  try {
    // Going through the ordinary operator new keeps the memory fit for the ordinary delete. Its
    // exception has to be caught here, since one leaving a noexcept function ends the program.
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace {

using play::noteAt;
using play::PlayFixture;

TEST(Track, LoadResetsThePlayStateAndFillsTheNotesInFileOrder) {
  PlayFixture fixture(480, 800);
  Game& game = fixture.game();
  // Each field starts at a value that the load must replace, so a forgotten reset shows up below.
  game.score = 50;
  game.streak = 7;
  game.multiplier = 3;
  game.hitKind = 4;
  game.animClock = 12;
  game.streakStartTick = 99;
  game.notes.push_back(new LeftNote(5));  // left from an earlier track
  play::traceFromHere();
  ASSERT_TRUE(fixture.play("# every kind\nM 100\nL +0\nR 150\n< +50\n> 300\nv 400\nx 450\nL +-10\n"));

  EXPECT_EQ(game.state, Playing);
  EXPECT_EQ(game.score, 0);
  EXPECT_EQ(game.streak, 0);
  EXPECT_EQ(game.multiplier, 1);
  EXPECT_EQ(game.hitKind, 0);
  EXPECT_EQ(game.animClock, 400);
  EXPECT_EQ(game.streakStartTick, 0);
  // A plus sign counts from the previous line's tick, so "< +50" after 150 is 200. The x line
  // makes no note but still moves that base: 450 - 10 = 440. The old note at tick 5 is gone.
  EXPECT_EQ(fixture.ticks(), (std::vector<int>{100, 100, 150, 200, 300, 400, 440}));
  const std::type_info* kinds[] = {&typeid(Note),          &typeid(LeftNote),       &typeid(RightNote),
                                   &typeid(LeftChordNote), &typeid(RightChordNote), &typeid(OuterChordNote),
                                   &typeid(LeftNote)};
  // typeid of the dereferenced pointer gives the object's real class, so this ties each letter to
  // its note type, in the same order as the ticks above.
  for (size_t i = 0; i < game.notes.size(); ++i) EXPECT_EQ(typeid(*game.notes[i]), *kinds[i]) << i;

  ASSERT_NE(game.music, nullptr);
  auto rendered = device::testing::traceCalls("RenderFile(");
  ASSERT_EQ(rendered.size(), 1u);
  EXPECT_NE(rendered[0].find("tracks\\\\track1.aac"), std::string::npos) << rendered[0];
  // Exact equality holds only if the device's tick count has not moved since the load set the
  // frame clock.
  EXPECT_EQ(game.lastFrameTime, GetTickCount());
}

TEST(Track, MissingChartPlaysTheMusicAlone) {
  PlayFixture fixture(480, 800);
  Game& game = fixture.game();
  gStage->releaseMenuImages();
  gStage->loadPlayImages();
  play::traceFromHere();
  // No chart was written for this name, yet the load reports success with an empty note list.
  ASSERT_TRUE(game.loadTrack(L"track1"));
  EXPECT_TRUE(game.notes.empty());
  EXPECT_EQ(game.state, Playing);
  ASSERT_NE(game.music, nullptr);
  auto rendered = device::testing::traceCalls("RenderFile(");
  ASSERT_EQ(rendered.size(), 1u);
  EXPECT_NE(rendered[0].find("tracks\\\\track1.aac"), std::string::npos) << rendered[0];
  EXPECT_EQ(device::testing::traceCalls("MessageBoxW(").size(), 0u) << "a missing chart is no error";
}

TEST(Track, ChartPathFillsItsBufferOrOpensNothing) {
  struct Case {
    size_t pathLength;  // of "\Program Files\beatwick\\tracks\<name>.txt"
    bool read;
  };
  // A path of 259 characters and its terminator fill a buffer of 260 exactly; 260 and 261 are the
  // first lengths that do not fit.
  for (Case c : {Case{259, true}, Case{260, false}, Case{261, false}}) {
    SCOPED_TRACE("chart path of " + std::to_string(c.pathLength));
    PlayFixture fixture(480, 800);
    const size_t folderLength = std::wstring(L"\\Program Files\\beatwick\\\\tracks\\").size();
    // The folder part takes 32 characters, the doubled separator included, and ".txt" takes 4, so
    // a path of 259 leaves 223 for the name.
    const std::string name(c.pathLength - 4 - folderLength, 'n');
    const std::string chart = name + ".txt";
    // The file is there under its whole name and under the names a path cut
    // to 259 or 260 characters would give: only a path that fits may open one.
    for (size_t cut : {chart.size(), 259 - folderLength, 260 - folderLength})
      std::ofstream(fixture.app() / "tracks" / chart.substr(0, cut)) << "L 100\n";
    gStage->releaseMenuImages();
    gStage->loadPlayImages();
    // A path that does not fit is handled like a missing chart: the load succeeds and there are no
    // notes.
    ASSERT_TRUE(fixture.game().loadTrack(std::wstring(name.begin(), name.end()).c_str()));
    EXPECT_EQ(fixture.ticks(), c.read ? std::vector<int>{100} : std::vector<int>{});
  }
}

TEST(Track, ChartOutOfOrderShowsTheErrorAndDestroysTheWindow) {
  PlayFixture fixture(480, 800);
  Game& game = fixture.game();
  play::traceFromHere();
  EXPECT_FALSE(fixture.play("L 500\nR 400\nM 900\n"));
  std::vector<std::string> calls = device::testing::traceCalls();
  // Gives the position of the first traced call that starts with the prefix, or -1, so that the
  // order of two calls can be compared.
  auto at = [&](const std::string& prefix) {
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    return -1;
  };
  int message =
      at("MessageBoxW(NULL, \"Error in Track File: wrong note order on tick 400\", \"Notification\"");
  int destroy = at("DestroyWindow(");
  // This has to stop the test: with the message at -1, the comparison below would pass for a
  // window destroyed without one.
  ASSERT_GE(message, 0);
  EXPECT_GT(destroy, message);
  EXPECT_EQ(at("RenderFile("), -1) << "no music is started";
  EXPECT_EQ(game.music, nullptr);
  EXPECT_FALSE(IsWindow(fixture.window()));
}

TEST(Track, NoMemoryForTheNotesLoadsLikeAnUnreadableChart) {
  // With 0 the very first note fails; with 3 the fourth does, after three notes that then have to
  // be cleaned up.
  for (long granted : {0L, 3L}) {
    SCOPED_TRACE(granted);
    PlayFixture fixture(480, 800);
    Game& game = fixture.game();
    std::ofstream(fixture.app() / "tracks/track1.txt") << "L 100\nR 200\nM 300\n< 400\n> 500\nv 600\n";
    gStage->releaseMenuImages();
    gStage->loadPlayImages();
    play::traceFromHere();
    // The limit surrounds loadTrack alone and is lifted before the checks, so that other code
    // using the same operator is not starved.
    gNothrowGrants = granted;
    bool loaded = game.loadTrack(L"track1");
    gNothrowGrants = -1;
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(game.notes.empty()) << "the notes made before the failure are given back";
    EXPECT_EQ(game.state, Playing);
    EXPECT_EQ(device::testing::traceCalls(
                  "MessageBoxW(NULL, \"Error in Track File: not enough memory for its notes\"")
                  .size(),
              1u);
    EXPECT_TRUE(IsWindow(fixture.window())) << "the program goes on";
  }
}

TEST(Track, LongLoadShowsItsProgressAfterASecondsWork) {
  PlayFixture fixture(480, 800);
  play::traceFromHere();
  LoadProgress progress;
  // Just enough calls for three texts: one when the quiet stretches end and one after each of the
  // two intervals that follow, the last of them at 100%.
  const uint32_t stretches = LoadProgress::kQuietStretches + 2 * LoadProgress::kStretchesBetween;
  for (uint32_t i = 1; i <= stretches; ++i) progress.update(double(i) / stretches);
  std::vector<std::string> texts = device::testing::traceCalls("ExtTextOutW(");
  ASSERT_EQ(texts.size(), 3u) << "after the quiet stretches, and at every interval";
  EXPECT_NE(texts[0].find("\"Loading the track: 66%\""), std::string::npos) << texts[0];
  EXPECT_NE(texts[2].find("\"Loading the track: 100%\""), std::string::npos) << texts[2];
  // 240 and 400 are half of the 480 by 800 screen.
  for (const std::string& text : texts) EXPECT_NE(text.find(", 240, 400, "), std::string::npos) << "centred";
  // Two blits for each of the three texts.
  EXPECT_EQ(device::testing::traceCalls("Blt(").size(), 6u) << "each a cleared screen, presented";
}

TEST(Track, ShortLoadShowsNoProgress) {
  PlayFixture fixture(480, 800);
  std::string chart;
  for (int i = 0; i < 20000; ++i) chart += "L +100\n";  // a few stretches
  play::traceFromHere();
  ASSERT_TRUE(fixture.play(chart));
  // Shows that the whole chart was loaded, so the silence checked next does not come from a load
  // that stopped early.
  EXPECT_EQ(fixture.game().notes.size(), 20000u);
  EXPECT_TRUE(device::testing::traceCalls("ExtTextOutW(").empty());
}

}  // namespace
