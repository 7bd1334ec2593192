// Starting a track: the play state reset, the chart's notes in file order,
// the music and the frame clock; a missing chart; a chart out of order.
#include <gtest/gtest.h>

#include <filesystem>
#include <typeinfo>

#include "play_fixture.h"

namespace {

using play::noteAt;
using play::PlayFixture;

TEST(Track, LoadResetsThePlayStateAndFillsTheNotesInFileOrder) {
  PlayFixture fixture(480, 800);
  Game& game = fixture.game();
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
  EXPECT_EQ(fixture.ticks(), (std::vector<int>{100, 100, 150, 200, 300, 400, 440}));
  const std::type_info* kinds[] = {&typeid(Note),          &typeid(LeftNote),       &typeid(RightNote),
                                   &typeid(LeftChordNote), &typeid(RightChordNote), &typeid(OuterChordNote),
                                   &typeid(LeftNote)};
  for (size_t i = 0; i < game.notes.size(); ++i) EXPECT_EQ(typeid(*game.notes[i]), *kinds[i]) << i;

  ASSERT_NE(game.music, nullptr);
  auto rendered = device::testing::traceCalls("RenderFile(");
  ASSERT_EQ(rendered.size(), 1u);
  EXPECT_NE(rendered[0].find("tracks\\\\track1.aac"), std::string::npos) << rendered[0];
  EXPECT_EQ(game.lastFrameTime, GetTickCount());
}

TEST(Track, MissingChartPlaysTheMusicAlone) {
  PlayFixture fixture(480, 800);
  Game& game = fixture.game();
  std::filesystem::remove(fixture.app() / "tracks/track1.txt");
  gStage->releaseMenuImages();
  gStage->loadPlayImages();
  play::traceFromHere();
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
    size_t pathLength;  // of "<folder>/\\tracks\\<name>.txt"
    bool read;
  };
  for (Case c : {Case{259, true}, Case{260, false}, Case{261, false}}) {
    SCOPED_TRACE("chart path of " + std::to_string(c.pathLength));
    PlayFixture fixture(480, 800);
    const size_t folderLength = fixture.app().wstring().size() + std::wstring(L"/\\tracks\\").size();
    const std::string name(c.pathLength - 4 - folderLength, 'n');
    const std::string chart = name + ".txt";
    // Cut to the buffer's 259 characters, a longer path would name this file.
    std::ofstream(fixture.app() / "tracks" / (chart.substr(0, 259 - folderLength))) << "L 100\n";
    gStage->releaseMenuImages();
    gStage->loadPlayImages();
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
  auto at = [&](const std::string& prefix) {
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    return -1;
  };
  int message =
      at("MessageBoxW(NULL, \"Error in Track File: wrong note order on tick 400\", \"Notification\"");
  int destroy = at("DestroyWindow(");
  ASSERT_GE(message, 0);
  EXPECT_GT(destroy, message);
  EXPECT_EQ(at("RenderFile("), -1) << "no music is started";
  EXPECT_EQ(game.music, nullptr);
  EXPECT_FALSE(IsWindow(fixture.window()));
}

}  // namespace
