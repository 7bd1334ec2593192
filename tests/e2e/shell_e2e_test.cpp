// The real program, headless on the virtual clock: the menu's slide-in, the
// credits and every way out, the focus paths, a second copy, missing graphics
// and the volume keys, read back from screenshots, log.txt and the trace.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell_run.h"
#include "support/screenshot.h"
#include "support/text_file.h"
#include "support/trace_reader.h"
#include "support/wait_for.h"

namespace {

using shell_e2e::AppFolder;
using shell_e2e::countLines;
using shell_e2e::RunResult;
using test_support::Rgb;
using test_support::Screenshot;

constexpr Rgb kMenuBackground = {20, 40, 90};
constexpr Rgb kPlay = {220, 40, 40};
constexpr Rgb kPlayPressed = {250, 200, 40};
constexpr Rgb kOptions = {40, 200, 40};
constexpr Rgb kExit = {40, 40, 220};
constexpr Rgb kWhite = {255, 255, 255};
constexpr Rgb kLightGrey = {200, 200, 200};
// RGB565 keeps 5 or 6 bits of a channel; the JPEG adds a little more.
constexpr int kTolerance = 14;

const std::string kFullLog = "Initialization\nExiting...";

// Centres of the three buttons' rest boxes on a 480 x 800 screen (menu offset 60).
constexpr int kButtonX = 240;
constexpr int kPlayY = (60 + 100) * 2 + 49;
constexpr int kOptionsY = (60 + 154) * 2 + 49;
constexpr int kExitY = (60 + 208) * 2 + 49;

std::string shot(const AppFolder& app, int ms) {
  return std::to_string(ms) + ":" + app.file("shot" + std::to_string(ms) + ".png").string();
}

Screenshot load(const AppFolder& app, int ms) {
  return Screenshot(app.file("shot" + std::to_string(ms) + ".png"));
}

void expectColour(const Screenshot& image, int x, int y, Rgb colour, const char* what) {
  const Rgb p = image.at(x, y);
  EXPECT_TRUE(test_support::nearColour(p, colour, kTolerance)) << what << " at " << x << "," << y;
}

// Trace calls starting with `call` at device times from `from` to before `to`.
int callsBetween(const std::string& trace, const std::string& call, long from, long to) {
  int n = 0;
  for (const test_support::TraceCall& c : test_support::traceCalls(trace, call))
    n += c.ms >= from && c.ms < to;
  return n;
}

void expectCleanEnd(const RunResult& result) {
  EXPECT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_EQ(result.log, kFullLog);
}

// Topmost row of the button's colour down the screen's centre line; -1 if none.
int topRow(const Screenshot& image, Rgb colour) {
  for (int y = 0; y < image.height(); ++y)
    if (test_support::near(image.at(kButtonX, y), colour, kTolerance)) return y;
  return -1;
}

TEST(ShellE2E, MenuButtonsRiseOneAfterAnother) {
  AppFolder app;
  const RunResult result =
      app.run({"--screenshot", shot(app, 100), "--screenshot", shot(app, 220), "--screenshot", shot(app, 260),
               "--screenshot", shot(app, 450), "--screenshot", shot(app, 750), "--screenshot",
               shot(app, 1200), "--until", "1300"});
  expectCleanEnd(result);
  // On its way up Play stands below its rest place (160 units down) and climbs
  // 3.2 units a millisecond: 40 ms lift it by about 128 units.
  const int low = topRow(load(app, 220), kPlay);
  const int high = topRow(load(app, 260), kPlay);
  EXPECT_GT(low, high + 150) << "Play at 220 ms from row " << low << ", at 260 ms from row " << high;
  EXPECT_GT(high, (60 + 100) * 2) << "still below its rest place at 260 ms";
  struct Expect {
    int ms;
    Rgb play;
    Rgb options;
    Rgb exit;
  };
  // Play rests from 334 ms on, Options from 667, Exit from 1000.
  const Expect frames[] = {
      {100, kMenuBackground, kMenuBackground, kMenuBackground},
      {450, kPlay, kMenuBackground, kMenuBackground},
      {750, kPlay, kOptions, kMenuBackground},
      {1200, kPlay, kOptions, kExit},
  };
  for (const Expect& frame : frames) {
    SCOPED_TRACE(std::to_string(frame.ms) + " ms");
    const Screenshot image = load(app, frame.ms);
    ASSERT_TRUE(image.loaded());
    expectColour(image, kButtonX, kPlayY, frame.play, "Play");
    expectColour(image, kButtonX, kOptionsY, frame.options, "Options");
    expectColour(image, kButtonX, kExitY, frame.exit, "Exit");
  }
  // The version line sits at the bottom centre in light grey.
  const Screenshot rest = load(app, 1200);
  EXPECT_GT(rest.count(160, 800 - 30, 320, 800 - 4, kLightGrey, 20), 20);
  // The frame-rate counter, centred 17 units from the right edge, 2 units down.
  const Rgb counter = {150, 150, 150};
  EXPECT_GT(rest.count(480 - 34 - 20, 4, 480 - 34 + 20, 4 + 26, counter, 20), 10);
  EXPECT_EQ(rest.count(0, 4, 400, 4 + 26, counter, 20), 0);
}

TEST(ShellE2E, PressedImageFollowsTheTouchAndOptionsDoesNothing) {
  AppFolder app;
  const RunResult result = app.run({"--screenshot", shot(app, 1300), "--screenshot", shot(app, 1500),
                                    "--screenshot", shot(app, 1800), "--until", "2000"},
                                   "1200 down 240 369\n"
                                   "1400 move 240 700\n"
                                   "1600 up 240 700\n"
                                   "1700 down 240 477\n"
                                   "1750 up 240 477\n");
  expectCleanEnd(result);
  expectColour(load(app, 1300), kButtonX, kPlayY, kPlayPressed, "Play pressed");
  // Wandered off: no pressed image; lifted outside: nothing starts.
  expectColour(load(app, 1500), kButtonX, kPlayY, kPlay, "Play released");
  // Options released on itself: still the menu.
  const Screenshot after = load(app, 1800);
  expectColour(after, kButtonX, kOptionsY, kOptions, "Options");
  expectColour(after, kButtonX, kPlayY, kPlay, "Play");
}

struct CreditsScreen {
  int width;
  int height;
  int scale;
  int offset;
};

class ShellCreditsE2E : public ::testing::TestWithParam<CreditsScreen> {};

TEST_P(ShellCreditsE2E, ExitShowsCreditsAndATapEndsTheProgram) {
  const CreditsScreen s = GetParam();
  AppFolder app;
  const int exitX = s.width / 2;
  const int exitY = (s.offset + 208 + 24) * s.scale;
  const std::string input = "1200 down " + std::to_string(exitX) + " " + std::to_string(exitY) + "\n" +
                            "1250 up " + std::to_string(exitX) + " " + std::to_string(exitY) + "\n" +
                            "2000 down 5 5\n";
  const RunResult result = app.run(
      {"--screen", std::to_string(s.width) + "x" + std::to_string(s.height), "--screenshot", shot(app, 1500)},
      input);
  expectCleanEnd(result);
  // Ended by the tap at 2000, long before any time-out.
  EXPECT_EQ(countLines(result.trace, "DestroyWindow("), 1);

  const Screenshot image = load(app, 1500);
  ASSERT_TRUE(image.loaded());
  ASSERT_EQ(image.width(), s.width);
  const int cell = 13 * s.scale;
  const int nameTop = (s.offset + 155) * s.scale;
  const int third = s.width / 3;
  // "Tamberlo    " and "    Oskel Varn": white names whose spaces push them
  // toward the screen's edges from their column centres.
  const double left = image.meanX(0, nameTop, s.width / 2, nameTop + cell, kWhite, 30);
  const double right = image.meanX(s.width / 2, nameTop, s.width, nameTop + cell, kWhite, 30);
  ASSERT_GT(left, 0);
  ASSERT_GT(right, 0);
  EXPECT_LT(left, third - 2 * s.scale);
  EXPECT_GT(right, 2 * third + 2 * s.scale);
  // No credits text between the heading rows and the names' rows.
  EXPECT_EQ(image.count(0, (s.offset + 128) * s.scale, s.width, (s.offset + 139) * s.scale, kWhite, 30), 0);
  // "(tap to exit)" in light grey, centred, 40 units above the bottom.
  const int tapTop = s.height - 40 * s.scale;
  EXPECT_GT(image.count(s.width / 4, tapTop, 3 * s.width / 4, tapTop + cell, kLightGrey, 20), 10);
  // The credits draw on the menu background without the buttons.
  expectColour(image, s.width / 2, (s.offset + 100 + 24) * s.scale + cell + 2, kMenuBackground,
               "no Play button");
}

INSTANTIATE_TEST_SUITE_P(Screens, ShellCreditsE2E,
                         ::testing::Values(CreditsScreen{480, 800, 2, 60}, CreditsScreen{240, 320, 1, 0}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

struct WayOut {
  const char* name;
  std::vector<std::string> options;
  const char* input;
};

TEST(ShellE2E, EveryWayOutEndsCleanly) {
  const WayOut ways[] = {
      {"F4 on the menu", {}, "500 key 115\n"},
      {"key 229 on the menu", {}, "500 key 229\n"},
      {"window closed", {}, "500 close\n"},
      {"--until", {"--until", "500"}, ""},
  };
  for (const WayOut& way : ways) {
    SCOPED_TRACE(way.name);
    AppFolder app;
    const RunResult result = app.run(way.options, way.input);
    expectCleanEnd(result);
    EXPECT_EQ(countLines(result.trace, "DestroyWindow("), 1);
    EXPECT_EQ(countLines(result.trace, "PostQuitMessage(0)"), 1);
  }
}

TEST(ShellE2E, ScreenNarrowerThanTheLayoutRunsAtScaleZero) {
  // Every layout length is 0 pixels: the boxes shrink to the corner, and a
  // touch there, the keys and a tap elsewhere must all be harmless.
  AppFolder app;
  const RunResult result = app.run({"--screen", "200x320", "--until", "1500"},
                                   "300 down 0 0\n350 up 0 0\n600 key 37\n650 key 38\n"
                                   "700 down 100 300\n750 up 100 300\n900 down 0 0\n950 up 0 0\n");
  expectCleanEnd(result);
  EXPECT_EQ(countLines(result.trace, "DestroyWindow("), 1);
  EXPECT_EQ(countLines(result.trace, "RenderFile("), 2) << "the corner tap started the track";
}

TEST(ShellE2E, FocusLossOnTheMenuFreezesTheSlideInAndPausesTheIntro) {
  AppFolder app;
  const RunResult result =
      app.run({"--screenshot", shot(app, 1200), "--screenshot", shot(app, 2600), "--until", "2700"},
              "300 focus lost\n"
              "2400 focus gained\n");
  expectCleanEnd(result);
  // Nothing is drawn while the focus is away: the frame of ~300 ms stays.
  const Screenshot frozen = load(app, 1200);
  expectColour(frozen, kButtonX, kOptionsY, kMenuBackground, "Options not yet in place");
  expectColour(frozen, kButtonX, kExitY, kMenuBackground, "Exit not yet in place");
  // The first frame after the focus returns counts the time away: all at rest.
  const Screenshot back = load(app, 2600);
  expectColour(back, kButtonX, kOptionsY, kOptions, "Options");
  expectColour(back, kButtonX, kExitY, kExit, "Exit");
  // The intro pauses with the focus and plays on when it comes back.
  EXPECT_EQ(callsBetween(result.trace, "Pause(", 300, 2400), 1);
  EXPECT_EQ(callsBetween(result.trace, "Run(", 300, 2400), 0);
  EXPECT_EQ(callsBetween(result.trace, "Run(", 2400, 2700), 1);
}

TEST(ShellE2E, SecondCopyRaisesTheFirstAndExits) {
  AppFolder first;
  AppFolder second;
  // On the real clock, so that the first copy is still running while the
  // second starts; it is ended by a termination request once seen.
  const int pid = first.start({"--clock", "real", "--until", "20000"});
  ASSERT_GT(pid, 0);
  // The first copy is listed in the device home once its window is open.
  const std::filesystem::path listings = first.home() / "windows";
  auto listed = [&] {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(listings, ignored))
      if (entry.path().extension() == ".window") return true;
    return false;
  };
  test_support::waitFor(listed, std::chrono::seconds(20));
  const RunResult raised = second.run({"--device-home", first.home().string(), "--until", "10"});
  first.stop(pid);
  const RunResult firstResult = first.wait(pid);
  EXPECT_EQ(raised.exitCode, 0);
  EXPECT_EQ(countLines(raised.trace, "SetForegroundWindow("), 1) << raised.trace;
  EXPECT_EQ(countLines(raised.trace, "RegisterClassW("), 0);
  EXPECT_EQ(countLines(raised.trace, "CreateWindowExW("), 0);
  EXPECT_EQ(raised.log, "");
  expectCleanEnd(firstResult);
  EXPECT_EQ(countLines(firstResult.trace, "RaiseRequest("), 1);
}

TEST(ShellE2E, MissingGraphicsAreReportedAndTheGameStillRuns) {
  AppFolder app(/*graphics=*/false);
  // The menu set on start-up; Play, on its invisible button, the playfield set.
  const RunResult result = app.run({"--until", "1500"}, "300 key 117\n600 down 240 369\n650 up 240 369\n");
  expectCleanEnd(result);
  EXPECT_EQ(countLines(result.errors, "Could not load image file:"), 17) << result.errors;
  EXPECT_NE(result.errors.find("\\graphics\\startmenu.jpg"), std::string::npos);
  EXPECT_NE(result.errors.find("\\graphics\\exit_pressed.bmp"), std::string::npos);
  EXPECT_NE(result.errors.find("\\graphics\\multiplier.bmp"), std::string::npos);
  EXPECT_EQ(countLines(result.trace, "RenderFile("), 2) << "the intro, then the track's music";
}

TEST(ShellE2E, AProgramFolderOf300CharactersPlaysAndLogsInItsOwnHome) {
  AppFolder app;
  // Deeper than any path the game formats; every folder on the way holds a
  // chart and a log that the game must never reach.
  std::string deep;
  while (deep.size() < 300) deep += std::string(deep.empty() ? "" : "/") + std::string(50, 'p');
  app.useProgramData(std::filesystem::path(BEATWICK_FIXTURES) / "shell/app", /*alone=*/true, deep);
  std::vector<std::filesystem::path> decoys;
  for (std::filesystem::path at = app.file(deep); at != app.dir(); at = at.parent_path()) {
    std::filesystem::create_directories(at / "tracks");
    std::ofstream(at / "tracks/track1.txt") << "L 500\nR 400\n";  // out of order: it would end the game
    std::ofstream(at / "log.txt") << "not the game's";
    decoys.push_back(at);
  }
  const RunResult result =
      app.run({"--screenshot", shot(app, 3000), "--until", "3500"}, "1200 down 240 369\n1250 up 240 369\n");
  expectCleanEnd(result);  // the log read from the device home's storage
  EXPECT_EQ(countLines(result.errors, "Error in Track File"), 0) << result.errors;
  expectColour(load(app, 3000), 20, 200, {60, 60, 60}, "play background");
  for (const std::filesystem::path& at : decoys)
    EXPECT_EQ(test_support::readFile(at / "log.txt"), "not the game's");
}

TEST(ShellE2E, TrackEndReturnsToTheMenuAtRest) {
  AppFolder app;
  // The fixture track plays 4 s; after it the menu shows at once, at rest.
  const RunResult result =
      app.run({"--screenshot", shot(app, 3000), "--screenshot", shot(app, 5700), "--until", "5800"},
              "1200 down 240 369\n"
              "1250 up 240 369\n");
  expectCleanEnd(result);
  const Screenshot playing = load(app, 3000);
  expectColour(playing, 20, 200, {60, 60, 60}, "play background");
  const Screenshot menu = load(app, 5700);
  expectColour(menu, kButtonX, kPlayY, kPlay, "Play");
  expectColour(menu, kButtonX, kExitY, kExit, "Exit");
}

// The levels the device volume was set to, in order.
std::vector<unsigned long> volumeLevels(const std::string& trace) {
  std::vector<unsigned long> levels;
  for (const test_support::TraceCall& c : test_support::traceCalls(trace, "waveOutSetVolume(")) {
    const size_t comma = c.call.find(", ");
    if (comma != std::string::npos) levels.push_back(std::stoul(c.call.substr(comma + 2), nullptr, 16));
  }
  return levels;
}

TEST(ShellE2E, VolumeKeysStepTheDeviceVolumeInEveryState) {
  AppFolder app;
  const RunResult result = app.run({},
                                   "500 key 118\n"  // menu
                                   "1200 down 240 369\n"
                                   "1250 up 240 369\n"
                                   "1500 key 118\n"  // playing
                                   "1600 down 400 300\n"
                                   "1650 up 400 300\n"
                                   "1700 key 118\n"  // paused
                                   "1800 down 5 700\n"
                                   "1850 up 5 700\n"
                                   "1900 key 115\n"  // back to the menu
                                   "2000 down 240 585\n"
                                   "2050 up 240 585\n"
                                   "2300 key 118\n"  // credits
                                   "2400 key 117\n"
                                   "2600 down 5 5\n");
  expectCleanEnd(result);
  const std::vector<unsigned long> levels = volumeLevels(result.trace);
  ASSERT_EQ(levels.size(), 5u) << result.trace.substr(0, 2000);
  for (size_t i = 1; i < 4; ++i) EXPECT_LT(levels[i] & 0xFFFF, levels[i - 1] & 0xFFFF) << i;
  EXPECT_EQ(levels[4], levels[2]);
}

TEST(ShellE2E, TheRealAssetsLoadAndPlay) {
  AppFolder app(/*graphics=*/true, /*realAssets=*/true);
  if (!std::filesystem::exists(std::filesystem::path(BEATWICK_BIN_DIR) / "graphics/startmenu.jpg"))
    GTEST_SKIP() << "no assets built";
  const RunResult result = app.run({}, "1200 down 240 369\n1250 up 240 369\n3000 key 115\n3500 key 115\n");
  expectCleanEnd(result);
  EXPECT_EQ(countLines(result.errors, "Could not load"), 0) << result.errors;
  EXPECT_EQ(countLines(result.trace, "DestroyWindow("), 1);
}

}  // namespace
