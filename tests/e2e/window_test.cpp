// The real game in a real window: the built program, copied with its
// libraries and assets into a private folder, runs on the SDL backend inside
// a test's own Xvfb. The window is read back with xwd and compared with the
// same program's headless screenshots; clicks and keys come from xdotool.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "e2e/window_xlib.h"
#include "support/picture.h"
#include "support/temp_folder.h"
#include "support/text_file.h"
#include "support/wait_for.h"
#include "support/x_server.h"

namespace {

namespace fs = std::filesystem;
using xtest::Area;
using xtest::Picture;
using xtest::Rgb;

constexpr int kStrip = 16;  // window pixels above the device screen, where the LED lights
constexpr Area kScreen{0, 0, 480, 800};
// The frame counter in the top right corner changes from frame to frame.
constexpr Area kCounter{400, 0, 80, 40};
// The sky above the playfield's lanes: no note, score or flash reaches it.
constexpr Area kSky{0, 40, 480, 250};
// The middle of the Play button, in device pixels.
constexpr int kPlayX = 240;
constexpr int kPlayY = 370;
// SDL converts RGB565 to the window's format on its own terms.
constexpr int kTolerance = 2;
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kLedOff{40, 48, 40};
// The game takes its focus back (SDL tells of it a moment after the server
// moved it, and a touch before that goes to a game without the focus).
const std::string kFocusGained = "SHFullScreen(";

using test_support::readFile;

// A folder of the test's own: the device homes of its runs (so log.txt and
// the device's state are this test's), a tracks folder mounted over the
// built program's, and what the runs leave.
class GameFolder {
 public:
  GameFolder() {
    if (folder_.made()) fs::create_directory(folder_ / "tracks");
  }

  bool ready() const { return folder_.made(); }
  fs::path file(const std::string& name) const { return folder_ / name; }
  // The built program, with this folder's tracks over its own.
  std::vector<std::string> program() const {
    return {std::string(BEATWICK_BIN_DIR) + "/beatwick", "--tracks", (folder_ / "tracks").string()};
  }
  // What the game logged in the device home `home` here.
  fs::path log(const std::string& home) const {
    return folder_ / home / "storage/Program Files/beatwick/log.txt";
  }

 private:
  test_support::TempFolder folder_{"beatwick-window"};
};

class RealWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!xtest::XServer::available()) GTEST_SKIP() << "Xvfb, xdotool or xwd missing";
    x_ = std::make_unique<xtest::XServer>();
    ASSERT_TRUE(x_->ready()) << "Xvfb did not start: " << x_->log();
    ASSERT_TRUE(folder_.ready());
  }

  // The headless program's screen at device time `ms`, after `input`.
  Picture headless(const std::string& name, const std::string& input, int ms) {
    std::ofstream(folder_.file(name + ".txt")) << input;
    fs::path png = folder_.file(name + ".png");
    std::vector<std::string> argv = folder_.program();
    argv.insert(argv.end(), {"--headless", "--device-home", folder_.file("home-" + name).string(), "--input",
                             folder_.file(name + ".txt").string(), "--screenshot",
                             std::to_string(ms) + ":" + png.string(), "--until", std::to_string(ms + 100)});
    test_support::Child run(argv);
    EXPECT_EQ(run.wait(30000), 0) << run.output();
    return Picture::fromPng(png);
  }

  // Starts the program in a window of this test's X server, its music
  // written to audio.raw by SDL's disk driver.
  void startGame(const std::vector<std::string>& options = {}) {
    std::vector<std::string> argv = folder_.program();
    argv.insert(argv.end(), {"--zoom", "1", "--device-home", folder_.file("home").string()});
    argv.insert(argv.end(), options.begin(), options.end());
    game_ = std::make_unique<test_support::Child>(
        argv,
        std::vector<std::string>{"DISPLAY=" + x_->display(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=disk",
                                 "SDL_DISKAUDIOFILE=" + folder_.file("audio.raw").string(),
                                 // SDL drops a press that comes within 10 ms of a focus
                                 // change; the tests' clicks follow one that closely.
                                 "SDL_MOUSE_FOCUS_CLICKTHROUGH=1",
                                 // The X client libraries keep a few blocks to the end.
                                 "ASAN_OPTIONS=detect_leaks=0"});
    window_ = x_->findWindow("beatwick");
  }

  Picture capture() {
    fs::path dump = folder_.file("window.xwd");
    x_->run({"/usr/bin/xwd", "-silent", "-id", window_, "-out", dump.string()});
    return Picture::fromXwd(dump);
  }

  // Reads the window back until the device screen, placed at (atX, atY),
  // shows `expected` in `area`; the last difference when it did not in time.
  std::string waitForScreen(const Picture& expected, Area area, int atX, int atY, Picture* shown = nullptr) {
    std::string difference;
    auto matches = [&] {
      Picture window = capture();
      difference = window.empty() ? "no picture of the window"
                                  : xtest::difference(expected, area, window, atX, atY, kTolerance, kCounter);
      if (shown) *shown = window;
      return difference.empty();
    };
    test_support::waitFor(matches, std::chrono::seconds(8), std::chrono::milliseconds(100));
    return difference;
  }

  // Reads the window back until three pictures a quarter second apart are
  // the same: the program stopped presenting (one slow frame is not enough
  // to pass). Empty when it did not in time.
  Picture waitUntilStill() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    Picture last = capture();
    int alike = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      Picture next = capture();
      alike = !next.empty() && same(last, next) ? alike + 1 : 0;
      if (alike == 2) return next;
      last = next;
    }
    return {};
  }
  static bool same(const Picture& a, const Picture& b) {
    return a.width() == b.width() && a.height() == b.height() &&
           xtest::difference(a, {0, 0, a.width(), a.height()}, b, 0, 0, 0).empty();
  }

  void click(int windowX, int windowY) {
    x_->run({"/usr/bin/xdotool", "mousemove", "--window", window_, std::to_string(windowX),
             std::to_string(windowY), "click", "1"});
  }
  void key(const std::string& name) { x_->run({"/usr/bin/xdotool", "key", "--window", window_, name}); }

  // Waits until the trace file holds more than `count` lines with `needle`;
  // how many it holds then.
  int waitForTrace(const fs::path& trace, const std::string& needle, int count, int timeoutMs = 10000) {
    int found = 0;
    auto enough = [&] {
      std::string text = readFile(trace);
      found = 0;
      for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++found;
      return found > count;
    };
    test_support::waitFor(enough, std::chrono::milliseconds(timeoutMs));
    return found;
  }

  // The program ended by itself with status 0 and tore the game down.
  void expectCleanEnd() {
    EXPECT_EQ(game_->wait(10000), 0) << game_->output();
    std::string log = readFile(folder_.log("home"));
    EXPECT_EQ(log.rfind("Initialization\n", 0), 0u) << log;
    EXPECT_TRUE(log.ends_with("Exiting...")) << log;
  }

  std::unique_ptr<xtest::XServer> x_;
  GameFolder folder_;
  std::unique_ptr<test_support::Child> game_;
  std::string window_;
};

TEST_F(RealWindow, MenuLetterboxedPlayStartsTheTrackAndTheBackKeyLeavesThenQuits) {
  Picture menu = headless("menu", "", 3000);
  Picture playfield = headless("play", "2000 down 240 370\n2040 up 240 370\n", 3500);
  ASSERT_FALSE(menu.empty());
  ASSERT_FALSE(playfield.empty());

  startGame();
  ASSERT_FALSE(window_.empty()) << "no window appeared: " << game_->output();
  EXPECT_EQ(x_->run({"/usr/bin/xdotool", "getwindowname", window_}), "Beatwick");
  xtest::IconSize icon = xtest::iconSize(x_->display(), window_);
  EXPECT_EQ(icon.width, 64);
  EXPECT_EQ(icon.height, 64);

  // Zoom 1: the screen as it is, below the LED strip.
  Picture shown;
  EXPECT_EQ(waitForScreen(menu, kScreen, 0, kStrip, &shown), "");
  EXPECT_EQ(shown.width(), 480);
  EXPECT_EQ(shown.height(), 800 + kStrip);
  EXPECT_EQ(xtest::countUnlike(shown, {0, 0, 480 - 24, kStrip}, kBlack, kTolerance), 0);
  EXPECT_EQ(xtest::countUnlike(shown, {480 - 24, 4, 8, 8}, kLedOff, kTolerance), 0);

  // Twice as wide: the screen keeps its size in the middle, black bars beside it.
  x_->run({"/usr/bin/xdotool", "windowsize", window_, "960", std::to_string(800 + kStrip)});
  EXPECT_EQ(waitForScreen(menu, kScreen, 240, kStrip, &shown), "");
  EXPECT_EQ(xtest::countUnlike(shown, {0, kStrip, 240, 800}, kBlack, kTolerance), 0);
  EXPECT_EQ(xtest::countUnlike(shown, {720, kStrip, 240, 800}, kBlack, kTolerance), 0);

  // The click lands on Play through the letterbox.
  click(240 + kPlayX, kStrip + kPlayY);
  EXPECT_EQ(waitForScreen(playfield, kSky, 240, kStrip + kSky.y), "");
  // The sound device is written in real time: on a quick run the steps above
  // take less than the second of sound checked below.
  const auto aSecondPlayed = [this] {
    std::error_code error;
    const auto bytes = fs::file_size(folder_.file("audio.raw"), error);
    return !error && bytes >= 44100u * 4;
  };
  EXPECT_TRUE(test_support::waitFor(aSecondPlayed, std::chrono::seconds(10)));

  key("Escape");  // leaves the track: the menu, without the slide-in
  EXPECT_EQ(waitForScreen(menu, kScreen, 240, kStrip), "");
  key("Escape");  // quits from the menu
  expectCleanEnd();

  // The intro and the track reached the sound device, at a level one hears.
  std::string audio = readFile(folder_.file("audio.raw"));
  ASSERT_GE(audio.size(), 44100u * 4) << "less than a second of sound";
  double sum = 0;
  size_t samples = audio.size() / 2;
  for (size_t i = 0; i < samples; ++i) {
    int16_t s = 0;
    std::memcpy(&s, audio.data() + 2 * i, 2);
    sum += static_cast<double>(s) * s;
  }
  double rms = std::sqrt(sum / static_cast<double>(samples));
  EXPECT_GT(rms, 300) << "the music is too quiet or missing";
  EXPECT_LT(rms, 16000) << "the music is too loud";
}

TEST_F(RealWindow, DuringPlayAClickOnTheLedStripOrInABarIsNoTouchAndTheTrackGoesOn) {
  Picture playfield = headless("play", "2000 down 240 370\n2040 up 240 370\n", 3500);
  ASSERT_FALSE(playfield.empty());
  const fs::path trace = folder_.file("run.trace");
  startGame({"--trace", trace.string()});
  ASSERT_FALSE(window_.empty()) << "no window appeared: " << game_->output();
  ASSERT_GT(waitForTrace(trace, "Blt(surface=primary", 0), 0);
  click(kPlayX, kStrip + kPlayY);
  ASSERT_GE(waitForTrace(trace, "RenderFile(", 1), 2) << "the track started";
  const std::string touch = "PeekMessageW(0x10, 513,", keyDown = "PeekMessageW(0x10, 256,";
  const int touches = waitForTrace(trace, touch, -1);
  const int tracks = waitForTrace(trace, "RenderFile(", -1);

  // The LED strip above the back corner; then, the window twice as wide,
  // the right bar beside that corner.
  click(470, 8);
  x_->run({"/usr/bin/xdotool", "windowsize", window_, "960", std::to_string(800 + kStrip)});
  ASSERT_EQ(waitForScreen(playfield, kSky, 240, kStrip + kSky.y), "");
  click(950, kStrip + 10);
  // A key after the clicks: once the program has it, it has had them.
  const int keys = waitForTrace(trace, keyDown, -1);
  key("Down");
  ASSERT_GT(waitForTrace(trace, keyDown, keys), keys);

  EXPECT_EQ(waitForTrace(trace, touch, touches, 0), touches) << "a click outside the screen touched it";
  EXPECT_EQ(waitForTrace(trace, "RenderFile(", tracks, 0), tracks) << "the track was left";
  EXPECT_EQ(waitForScreen(playfield, kSky, 240, kStrip + kSky.y), "");
  ASSERT_TRUE(xtest::requestClose(x_->display(), window_));
  expectCleanEnd();
}

TEST_F(RealWindow, AnotherWindowTakingTheFocusPausesTheTrackUntilATap) {
  if (!xtest::onPath("xmessage")) GTEST_SKIP() << "xmessage missing";
  Picture menu = headless("menu", "", 3000);
  ASSERT_FALSE(menu.empty());
  const fs::path trace = folder_.file("focus.trace");
  startGame({"--trace", trace.string()});
  ASSERT_FALSE(window_.empty()) << "no window appeared: " << game_->output();
  ASSERT_EQ(waitForScreen(menu, kScreen, 0, kStrip), "");
  click(kPlayX, kStrip + kPlayY);

  test_support::Child other({"/usr/bin/xmessage", "-geometry", "+600+0", "another window"},
                            {"DISPLAY=" + x_->display()});
  std::string otherWindow = x_->findWindow("xmessage");
  ASSERT_FALSE(otherWindow.empty()) << other.output();
  x_->run({"/usr/bin/xdotool", "windowfocus", "--sync", otherWindow});
  Picture paused = waitUntilStill();
  ASSERT_FALSE(paused.empty()) << "the track went on without the focus";

  // The focus coming back does not resume the track; a tap does.
  int gains = waitForTrace(trace, kFocusGained, -1);
  x_->run({"/usr/bin/xdotool", "windowfocus", "--sync", window_});
  ASSERT_GT(waitForTrace(trace, kFocusGained, gains), gains) << "the focus came back";
  EXPECT_TRUE(same(paused, capture())) << "the track resumed without a tap";
  click(kPlayX, 600);
  auto moving = [&] { return !same(paused, capture()); };
  EXPECT_TRUE(test_support::waitFor(moving, std::chrono::seconds(5), std::chrono::milliseconds(100)))
      << "a tap did not resume the track";

  key("Escape");
  EXPECT_EQ(waitForScreen(menu, kScreen, 0, kStrip), "");
  key("Escape");
  expectCleanEnd();
  other.terminate();
}

// Screenshots every half second of a run, in `folder`.
std::vector<std::string> screenshotOptions(const fs::path& folder) {
  fs::create_directories(folder);
  std::vector<std::string> options;
  for (int ms = 500; ms <= 40000; ms += 500)
    options.insert(options.end(), {"--screenshot", std::to_string(ms) + ":" +
                                                       (folder / (std::to_string(ms) + ".png")).string()});
  return options;
}

TEST_F(RealWindow, ARecordedRunReplaysHeadlessToTheSameTraceLogAndPictures) {
  if (!xtest::onPath("xmessage")) GTEST_SKIP() << "xmessage missing";
  // Left-lane notes 100 ms apart for twenty seconds: every left tap during
  // play hits one, and the right lane has none.
  std::string chart = "L 1000\n";
  for (int i = 0; i < 200; ++i) chart += "L +100\n";
  std::ofstream(folder_.file("tracks/track1.txt")) << chart;
  const fs::path replay = folder_.file("run.replay"), trace = folder_.file("recorded.trace");
  std::vector<std::string> options = {"--record", replay.string(), "--trace", trace.string()};
  for (const std::string& o : screenshotOptions(folder_.file("shots"))) options.push_back(o);
  startGame(options);
  ASSERT_FALSE(window_.empty()) << "no window appeared: " << game_->output();
  ASSERT_GT(waitForTrace(trace, "Blt(surface=primary", 0), 0);

  const std::string up = "PeekMessageW(0x10, 514,";  // a touch-up the program took
  int ups = waitForTrace(trace, up, -1);
  auto tap = [&](int x, int y) {
    click(x, kStrip + y);
    ups = waitForTrace(trace, up, ups);
  };
  tap(kPlayX, kPlayY);
  ASSERT_GE(waitForTrace(trace, "RenderFile(", 1), 2) << "the track started";
  // The first notes reach the hit zone about 1.3 s into the track.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  tap(100, 660);
  tap(100, 660);
  tap(240, 660);  // the middle lane: a miss
  const std::string keyDown = "PeekMessageW(0x10, 256,";
  int keys = waitForTrace(trace, keyDown, -1);
  key("Left");
  keys = waitForTrace(trace, keyDown, keys);
  key("Up");
  keys = waitForTrace(trace, keyDown, keys);

  test_support::Child other({"/usr/bin/xmessage", "-geometry", "+600+0", "another window"},
                            {"DISPLAY=" + x_->display()});
  std::string otherWindow = x_->findWindow("xmessage");
  ASSERT_FALSE(otherWindow.empty()) << other.output();
  int pauses = waitForTrace(trace, "Pause()", -1);
  x_->run({"/usr/bin/xdotool", "windowfocus", "--sync", otherWindow});
  pauses = waitForTrace(trace, "Pause()", pauses);
  int gains = waitForTrace(trace, kFocusGained, -1);
  x_->run({"/usr/bin/xdotool", "windowfocus", "--sync", window_});
  ASSERT_GT(waitForTrace(trace, kFocusGained, gains), gains) << "the focus came back";
  // A tap resumes the track.
  int runs = waitForTrace(trace, "Run()", -1);
  tap(kPlayX, 600);
  ASSERT_GT(waitForTrace(trace, "Run()", runs), runs) << "the tap resumed the track";
  tap(100, 660);
  ASSERT_TRUE(xtest::requestClose(x_->display(), window_));
  expectCleanEnd();
  other.terminate();
  const std::string recordedLog = readFile(folder_.log("home"));
  fs::rename(folder_.file("shots"), folder_.file("recorded"));

  // Headless, with the same tracks, from a device home of its own.
  auto replayRun = [&](const fs::path& file, const std::string& name) {
    std::vector<std::string> argv = folder_.program();
    argv.insert(argv.end(),
                {"--headless", "--replay", file.string(), "--device-home",
                 folder_.file("home-" + name).string(), "--trace", folder_.file(name + ".trace").string()});
    for (const std::string& o : screenshotOptions(folder_.file("shots"))) argv.push_back(o);
    auto run = std::make_unique<test_support::Child>(argv);
    run->wait(60000);
    return run;
  };
  auto again = replayRun(replay, "replayed");
  EXPECT_EQ(again->wait(0), 0) << again->output();
  std::string recorded = readFile(trace), replayed = readFile(folder_.file("replayed.trace"));
  EXPECT_TRUE(recorded == replayed) << xtest::firstDifference(recorded, replayed);
  EXPECT_NE(recorded.find("NLedSetDevice(2, LedNum=1, OffOnBlink=1)"), std::string::npos)
      << "the miss lit the LED";
  EXPECT_EQ(readFile(folder_.log("home-replayed")), recordedLog);
  int pictures = 0;
  for (int ms = 500; ms <= 40000; ms += 500) {
    fs::path a = folder_.file("recorded/" + std::to_string(ms) + ".png");
    if (!fs::exists(a)) continue;
    ++pictures;
    EXPECT_EQ(readFile(a), readFile(folder_.file("shots/" + std::to_string(ms) + ".png"))) << ms << " ms";
  }
  EXPECT_GE(pictures, 4);

  // A left tap that hit, moved by hand to the right lane: the program now
  // misses and lights the LED where the recorded run did not. A tap missed
  // when the LED goes on before the next tap (a down and its up may reach
  // the program in one poll, the LED call after both); and the tap must come
  // while the LED is off, or a miss would only restart its countdown.
  std::string text = readFile(replay);
  auto missed = [&](size_t down) { return text.find("OffOnBlink=1", down) < text.find(" down ", down + 1); };
  auto ledLitAt = [&](size_t at) {
    size_t on = text.rfind("OffOnBlink=1", at), off = text.rfind("OffOnBlink=0", at);
    return on != std::string::npos && (off == std::string::npos || off < on);
  };
  size_t hit = text.find(" down 100 660\n");
  while (hit != std::string::npos && (missed(hit) || ledLitAt(hit)))
    hit = text.find(" down 100 660\n", hit + 1);
  ASSERT_NE(hit, std::string::npos) << text;
  text.replace(hit, 14, " down 400 660\n");
  std::ofstream(folder_.file("edited.replay")) << text;
  auto edited = replayRun(folder_.file("edited.replay"), "edited");
  EXPECT_EQ(edited->wait(0), 1);
  std::string message = edited->output();
  EXPECT_EQ(message.rfind("replay line ", 0), 0u) << message;
  EXPECT_NE(
      message.find(
          ": the program called NLedSetDevice(2, LedNum=1, OffOnBlink=1) -> TRUE where the recording has"),
      std::string::npos)
      << message << "edited at replay line " << std::count(text.begin(), text.begin() + hit, '\n') + 1
      << ":\n"
      << text.substr(hit > 1500 ? hit - 1500 : 0, 3000);
}

TEST_F(RealWindow, TheCloseButtonEndsTheGameCleanly) {
  startGame();
  ASSERT_FALSE(window_.empty()) << "no window appeared: " << game_->output();
  // What a window manager sends when its close button is pressed.
  ASSERT_TRUE(xtest::requestClose(x_->display(), window_));
  expectCleanEnd();
}

}  // namespace
