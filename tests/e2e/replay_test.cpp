// A recorded run and its replay: the same trace, log and pictures; a replay
// edited by hand, or run against another program setting, stops at the
// first difference with the replay's line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app_folder.h"
#include "support/screenshot.h"

namespace {

namespace fs = std::filesystem;
using e2e::AppFolder;
using e2e::RunResult;

// The fixture chart: three notes on the left lane; the Play button's
// touch-up at 1030 starts the track, and a note is in the middle of its hit
// zone 261 ms after its tick.
constexpr const char* kChart = "L 300\nL +300\nL +300\n";
constexpr const char* kInput =
    "1000 down 242 369\n1030 up 242 369\n"
    "1591 down 100 660\n1621 up 100 660\n"
    "1891 down 100 660\n1921 up 100 660\n"
    "2200 focus lost\n2300 focus gained\n"
    "2400 down 240 400\n2430 up 240 400\n"  // resumes the paused track
    "2600 key 37\n";                        // the left lane, no note there: a miss

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The first line where two traces differ, for a short failure message.
std::string firstDifference(const std::string& a, const std::string& b) {
  std::istringstream left(a), right(b);
  std::string l, r;
  for (int line = 1;; ++line) {
    bool moreLeft = bool(std::getline(left, l)), moreRight = bool(std::getline(right, r));
    if (!moreLeft && !moreRight) return "";
    if (l != r || moreLeft != moreRight) return "line " + std::to_string(line) + ": " + l + " | " + r;
  }
}

// The replay sees the recorded run's program data and tracks, from a device
// home of its own.
class Replay : public ::testing::Test {
 protected:
  Replay() : app_("beatwick-replay") {
    app_.useProgramData(fs::path(BEATWICK_FIXTURES) / "charts/app", /*alone=*/true);
    fs::create_directories(app_.file("tracks"));
    writeFile(app_.file("tracks/track1.txt"), kChart);
  }

  RunResult record() {
    RunResult run = app_.run({"--until", "3200", "--record", replayFile().string(), "--screenshot",
                              "2700:" + app_.file("shot.png").string()},
                             kInput);
    fs::copy_file(app_.file("shot.png"), app_.file("recorded.png"), fs::copy_options::overwrite_existing);
    return run;
  }
  RunResult replay(const fs::path& file, std::vector<std::string> options = {}) {
    options.insert(options.end(), {"--replay", file.string(), "--device-home", app_.file("home2").string()});
    return app_.run(options);
  }
  fs::path replayFile() const { return app_.file("run.replay"); }

  AppFolder app_;
};

TEST_F(Replay, AReplayCallsWhatTheRecordedRunCalledAndDrawsTheSame) {
  RunResult first = record();
  ASSERT_TRUE(first.finished);
  ASSERT_EQ(first.exitCode, 0) << first.errors;
  RunResult again = replay(replayFile(), {"--screenshot", "2700:" + app_.file("shot.png").string()});
  ASSERT_TRUE(again.finished);
  EXPECT_EQ(again.exitCode, 0) << again.errors;
  EXPECT_TRUE(again.trace == first.trace) << firstDifference(again.trace, first.trace);
  EXPECT_EQ(again.log, first.log);
  EXPECT_NE(first.trace.find("PostMessageW(0x10, 16,"), std::string::npos) << "--until closed the window";
  EXPECT_NE(first.trace.find("2608 NLedSetDevice(2, LedNum=1, OffOnBlink=1)"), std::string::npos)
      << "the key after the focus came back misses";
  test_support::Screenshot a(app_.file("recorded.png")), b(app_.file("shot.png"));
  ASSERT_TRUE(a.loaded() && b.loaded());
  EXPECT_EQ(readFile(app_.file("recorded.png")), readFile(app_.file("shot.png")));
}

TEST_F(Replay, ATapMovedToAnotherLaneStopsAtTheFirstCallThatDiffers) {
  ASSERT_EQ(record().exitCode, 0);
  std::string text = readFile(replayFile());
  size_t tap = text.find(" down 100 660\n");
  ASSERT_NE(tap, std::string::npos) << text;
  size_t line = 1 + size_t(std::count(text.begin(), text.begin() + tap, '\n'));
  text.replace(tap, 14, " down 400 660\n");  // the right lane, where no note comes
  fs::path edited = app_.file("edited.replay");
  writeFile(edited, text);
  RunResult again = replay(edited);
  ASSERT_TRUE(again.finished);
  EXPECT_EQ(again.exitCode, 1);
  // The miss lights the LED where the recording went on polling.
  EXPECT_EQ(
      again.errors.rfind("replay line " + std::to_string(line + 1) +
                             ": the program called NLedSetDevice(2, LedNum=1, OffOnBlink=1) -> TRUE where",
                         0),
      0u)
      << again.errors;
  EXPECT_EQ(std::count(again.errors.begin(), again.errors.end(), '\n'), 1) << again.errors;
}

TEST_F(Replay, ARunThatDiffersFromTheRecordingIsNamed) {
  ASSERT_EQ(record().exitCode, 0);
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::string chart;
    std::string message;
  };
  const Case cases[] = {
      {"another screen",
       {"--screen", "240x320"},
       kChart,
       "the recording's screen is 480x800, this run's 240x320"},
      {"a changed chart", {}, "L 300\nR +300\nL +300\n", "replay line "},
      {"with an input script", {"--input", "x.txt"}, kChart, "--replay cannot be combined with --input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(app_.file("tracks/track1.txt"), c.chart);
    RunResult again = replay(replayFile(), c.options);
    ASSERT_TRUE(again.finished);
    EXPECT_NE(again.exitCode, 0);
    EXPECT_NE(again.errors.find(c.message), std::string::npos) << again.errors;
  }
}

TEST_F(Replay, AMinuteOnTheMenuRecordsInAFewKilobytes) {
  RunResult run = app_.run({"--until", "60000", "--record", replayFile().string()});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_LT(fs::file_size(replayFile()), 40000u);
  RunResult again = replay(replayFile());
  EXPECT_EQ(again.exitCode, 0) << again.errors;
  EXPECT_TRUE(again.trace == run.trace) << firstDifference(again.trace, run.trace);
}

TEST_F(Replay, AReplayThatCannotBeWrittenFailsTheRun) {
  RunResult run = app_.run({"--until", "500", "--record", "/nonexistent/dir/run.replay"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.errors.find("cannot write the replay file /nonexistent/dir/run.replay"), std::string::npos)
      << run.errors;
}

}  // namespace
