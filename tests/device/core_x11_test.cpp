// The SDL backend in a real X server: Xvfb shows the probe program's window,
// xdotool clicks into it, and the program must see the touch at the device
// pixel under the click, in a window titled "Beatwick"; a message box is a
// real modal box that waits for its button: SDL's where the server can show
// it, else the one the device draws in its own window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "device/core_process.h"
#include "support/picture.h"
#include "support/temp_folder.h"
#include "support/wait_for.h"
#include "support/x_server.h"

namespace {

// The device-drawn box's caption bar and button face.
constexpr xtest::Rgb kCaptionBar{31, 78, 168};
constexpr xtest::Rgb kButtonFace{232, 232, 232};

// The probe in a test's own X server: a 240 x 320 screen at zoom 2, below
// the 16-pixel LED strip, so window (100, 216) is device (50, 100).
class ProbeWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!xtest::XServer::available()) GTEST_SKIP() << "Xvfb, xdotool or xwd missing";
    x_ = std::make_unique<xtest::XServer>("800x900x24");
    ASSERT_TRUE(x_->ready()) << "Xvfb did not start: " << x_->log();
    ASSERT_TRUE(home_.made());
  }

  void start(const std::vector<std::string>& more = {}) {
    std::vector<std::string> argv{coretest::probe(), "--screen",    "240x320", "--zoom", "2",
                                  "--device-home",   home_.string()};
    argv.insert(argv.end(), more.begin(), more.end());
    program_ = std::make_unique<coretest::Child>(
        argv,
        std::vector<std::string>{"DISPLAY=" + x_->display(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                 // SDL drops a press that comes within 10 ms of a focus
                                 // change, as a click just after the window is shown does.
                                 "SDL_MOUSE_FOCUS_CLICKTHROUGH=1",
                                 // The X and D-Bus client libraries keep a few blocks to the end of
                                 // the process; a sanitizer run would report them as ours.
                                 "ASAN_OPTIONS=detect_leaks=0"});
    // The window tree tells a window never mapped from a program stuck elsewhere.
    ASSERT_TRUE(program_->waitForLine("ready 0 0 0", 20000))
        << program_->output() << x_->run({"/usr/bin/xwininfo", "-root", "-tree"});
    window_ = x_->findWindow("window_probe");
    ASSERT_FALSE(window_.empty()) << "no window appeared";
  }

  std::string xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "/usr/bin/xdotool");
    return x_->run(arguments);
  }

  // The manager's word that it runs (its check window) comes before it
  // handles events, and one that arrives while it starts can wait, unread,
  // until another wakes it: slow starts (a cold font cache) leave the probe's
  // map request there, and SDL waits for its map with no time-out. Windows
  // of another client, one more each second until one is mapped, show the
  // manager at work.
  bool managesWindows() {
    auto announced = [&] {
      return x_->run({"/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") !=
             std::string::npos;
    };
    if (!test_support::waitFor(announced, std::chrono::seconds(10))) return false;
    std::vector<std::unique_ptr<coretest::Child>> logos;
    bool mapped = false;
    for (int i = 0; i < 10 && !mapped; ++i) {
      logos.push_back(std::make_unique<coretest::Child>(
          std::vector<std::string>{"/usr/bin/xlogo"}, std::vector<std::string>{"DISPLAY=" + x_->display()}));
      mapped = !x_->findWindow("xlogo", 1000).empty();
    }
    for (auto& logo : logos) logo->terminate();
    for (auto& logo : logos) logo->wait();
    return mapped;
  }

  void expectCleanEnd() {
    program_->terminate();  // SDL turns the signal into a close request
    EXPECT_EQ(program_->wait(), 0) << program_->output();
    EXPECT_TRUE(program_->waitForLine("destroy 0 0 0")) << program_->output();
  }

  std::unique_ptr<xtest::XServer> x_;
  test_support::TempFolder home_{"beatwick-core"};
  std::unique_ptr<coretest::Child> program_;
  std::string window_;
};

TEST_F(ProbeWindow, AClickReachesTheProgramAtTheDevicePixelUnderIt) {
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_EQ(xdotool({"getwindowname", window_}), "Beatwick");
  xdotool({"mousemove", "--window", window_, "100", "216", "click", "1"});
  EXPECT_TRUE(program_->waitForLine("down 1 50 100")) << program_->output();
  EXPECT_TRUE(program_->waitForLine("up 0 50 100")) << program_->output();
  expectCleanEnd();
}

TEST_F(ProbeWindow, ADragFromTheScreenOutOfTheWindowReleasesAtTheEdge) {
  ASSERT_NO_FATAL_FAILURE(start());
  xdotool({"mousemove", "--window", window_, "100", "216", "mousedown", "1"});
  EXPECT_TRUE(program_->waitForLine("down 1 50 100")) << program_->output();
  // Past the window's right edge (480 wide), then let go out there.
  xdotool({"mousemove", "--window", window_, "600", "216"});
  EXPECT_TRUE(program_->waitForLine("move 1 239 100")) << program_->output();
  xdotool({"mouseup", "1"});
  EXPECT_TRUE(program_->waitForLine("up 0 239 100")) << program_->output();
  expectCleanEnd();
}

TEST_F(ProbeWindow, F11AndAltEnterToggleFullScreenLetterboxed) {
  if (!xtest::onPath("openbox") || !xtest::onPath("xlogo")) GTEST_SKIP() << "openbox or xlogo missing";
  // Full screen is the window manager's to grant.
  coretest::Child manager({"/usr/bin/openbox", "--sm-disable"}, {"DISPLAY=" + x_->display()});
  ASSERT_TRUE(managesWindows()) << manager.output();
  ASSERT_NO_FATAL_FAILURE(start()) << manager.output();
  auto size = [&] {
    std::string geometry = xdotool({"getwindowgeometry", window_});
    return geometry.substr(geometry.rfind(' ') + 1);
  };
  auto becomes = [&](const std::string& wanted) {
    return test_support::waitFor([&] { return size() == wanted; }, std::chrono::seconds(5));
  };
  ASSERT_EQ(size(), "480x656");
  xdotool({"key", "--window", window_, "F11"});
  EXPECT_TRUE(becomes("800x900")) << size();
  // The screen scaled by 884 / 320 to fill the height below the strip, bars
  // of 68 beside it: device (50, 100) is under window (207, 293).
  xdotool({"mousemove", "--window", window_, "207", "293", "click", "1"});
  EXPECT_TRUE(program_->waitForLine("down 1 50 100")) << program_->output();
  xdotool({"key", "--window", window_, "alt+Return"});
  EXPECT_TRUE(becomes("480x656")) << size();
  xdotool({"key", "--window", window_, "F11"});
  EXPECT_TRUE(becomes("800x900")) << size();
  EXPECT_EQ(program_->output().find("\nkey "), std::string::npos) << "the toggles are not the program's keys";
  expectCleanEnd();
}

// The probe showing only its message box ("Error") in `x`, with the device
// told which kind of box to show ("sdl", "drawn", or either when empty).
class BoxProbe {
 public:
  BoxProbe(const xtest::XServer& x, const std::string& kind, std::vector<std::string> deviceOptions = {})
      : x_(x), program_(command(home_.string(), std::move(deviceOptions)), environment(x, kind)) {}

  coretest::Child& program() { return program_; }

  // The box's window, or empty when none appeared within 10 s or the probe
  // ended first.
  std::string findBox() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      // xdotool cannot match a UTF-8 WM_NAME; xwininfo can.
      std::string found = x_.run({"/usr/bin/xwininfo", "-name", "Error"});
      size_t id = found.find("Window id: ");
      if (id != std::string::npos) return found.substr(id + 11, found.find(' ', id + 11) - id - 11);
      if (program_.output().find("box ") != std::string::npos) return {};
      program_.readMore(50);
    }
    return {};
  }

  // The box answered OK and the probe ended.
  void expectOkAfter(const std::string& what) {
    EXPECT_TRUE(program_.waitForLine("box 1 0 0")) << what << ": " << program_.output();
    EXPECT_EQ(program_.wait(), 0) << program_.output();
  }

  bool printed() const { return program_.output().find("Error: Cannot open") != std::string::npos; }

 private:
  static std::vector<std::string> command(const std::string& home, std::vector<std::string> options) {
    std::vector<std::string> argv{coretest::probe(), "--device-home", home};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"--", "messagebox"});
    return argv;
  }
  static std::vector<std::string> environment(const xtest::XServer& x, const std::string& kind) {
    std::vector<std::string> env{"DISPLAY=" + x.display(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                 "ASAN_OPTIONS=detect_leaks=0"};
    if (!kind.empty()) env.push_back("BEATWICK_MESSAGE_BOX=" + kind);
    return env;
  }

  const xtest::XServer& x_;
  test_support::TempFolder home_{"beatwick-core"};
  coretest::Child program_;
};

// The device's own box drawn in `window`, read back: empty when its caption
// bar did not show within 5 s.
xtest::Picture drawnBox(const xtest::XServer& x, const std::string& window) {
  test_support::TempFolder folder("beatwick-box");
  const std::string file = (folder / "box.xwd").string();
  xtest::Picture picture;
  auto captionShown = [&] {
    x.run({"/usr/bin/xwd", "-silent", "-id", window, "-out", file});
    picture = xtest::Picture::fromXwd(file);
    xtest::Area all{0, 0, picture.width(), picture.height()};
    return !picture.empty() &&
           xtest::countUnlike(picture, all, kCaptionBar, 8) < picture.width() * picture.height();
  };
  if (!test_support::waitFor(captionShown, std::chrono::seconds(5), std::chrono::milliseconds(50))) return {};
  return picture;
}

// The smallest area holding the rows with at least 30 pixels of `colour`
// (the text's anti-aliased edges have a few of any grey).
xtest::Area areaOf(const xtest::Picture& picture, xtest::Rgb colour) {
  int left = picture.width(), top = picture.height(), right = -1, bottom = -1;
  for (int y = 0; y < picture.height(); ++y) {
    int count = 0, first = picture.width(), last = -1;
    for (int x = 0; x < picture.width(); ++x) {
      if (!xtest::near(picture.at(x, y), colour, 2)) continue;
      ++count;
      first = std::min(first, x);
      last = x;
    }
    if (count < 30) continue;
    left = std::min(left, first);
    right = std::max(right, last);
    top = std::min(top, y);
    bottom = y;
  }
  if (right < 0) return {};
  return xtest::Area{left, top, right - left + 1, bottom - top + 1};
}

TEST(RealWindow, AMessageBoxWaitsForItsButtonAndReturnsOk) {
  if (!xtest::XServer::available()) GTEST_SKIP() << "Xvfb, xdotool or xwd missing";
  xtest::XServer x("800x900x24");
  ASSERT_TRUE(x.ready()) << "Xvfb did not start: " << x.log();
  BoxProbe probe(x, "");
  std::string box = probe.findBox();
  ASSERT_FALSE(box.empty()) << "no box appeared: " << probe.program().output();
  EXPECT_FALSE(probe.program().waitForLine("box 1 0 0", 300)) << "the box waits for its button";
  EXPECT_FALSE(probe.printed()) << "shown, not printed";

  x.run({"/usr/bin/xdotool", "key", "--window", box, "Return"});
  probe.expectOkAfter("Enter");
}

TEST(RealWindow, TheDesktopsOwnBoxIsShownWhereItCan) {
  if (!xtest::XServer::available()) GTEST_SKIP() << "Xvfb, xdotool or xwd missing";
  xtest::XServer x("800x900x24");
  ASSERT_TRUE(x.ready()) << "Xvfb did not start: " << x.log();
  BoxProbe probe(x, "sdl");
  std::string box = probe.findBox();
  if (box.empty() && probe.printed())
    GTEST_SKIP() << "SDL's box needs the X server's core fonts (xfonts-base)";
  ASSERT_FALSE(box.empty()) << "no box appeared: " << probe.program().output();
  EXPECT_TRUE(x.findWindow("window_probe", 0).empty()) << "SDL's box, not the device's window";
  EXPECT_FALSE(probe.program().waitForLine("box 1 0 0", 300)) << "the box waits for its button";

  x.run({"/usr/bin/xdotool", "key", "--window", box, "Return"});
  probe.expectOkAfter("Enter");
}

TEST(RealWindow, WithoutCoreFontsTheDeviceDrawsTheBoxInItsOwnWindow) {
  if (!xtest::XServer::available()) GTEST_SKIP() << "Xvfb, xdotool or xwd missing";
  // Only the server's built-in fonts: SDL's box cannot be shown.
  xtest::XServer x("800x900x24", {"-fp", "built-ins"});
  ASSERT_TRUE(x.ready()) << "Xvfb did not start: " << x.log();
  BoxProbe probe(x, "");
  std::string box = probe.findBox();
  ASSERT_FALSE(box.empty()) << "no box appeared: " << probe.program().output();
  std::string device = x.findWindow("window_probe");
  ASSERT_FALSE(device.empty()) << "the device's window is not shown";
  EXPECT_EQ(std::stoul(device, nullptr, 0), std::stoul(box, nullptr, 0)) << "drawn in the device's window";
  EXPECT_FALSE(drawnBox(x, box).empty()) << "no caption bar drawn";
  EXPECT_FALSE(probe.program().waitForLine("box 1 0 0", 300)) << "the box waits for its button";
  EXPECT_FALSE(probe.printed()) << "shown, not printed";

  x.run({"/usr/bin/xdotool", "key", "--window", box, "Return"});
  probe.expectOkAfter("Enter");
}

TEST(RealWindow, TheDeviceDrawnBoxClosesOnATapOnOkAndNowhereElse) {
  if (!xtest::XServer::available()) GTEST_SKIP() << "Xvfb, xdotool or xwd missing";
  xtest::XServer x("800x900x24");
  ASSERT_TRUE(x.ready()) << "Xvfb did not start: " << x.log();
  BoxProbe probe(x, "drawn", {"--screen", "240x320", "--zoom", "2"});
  std::string box = probe.findBox();
  ASSERT_FALSE(box.empty()) << "no box appeared: " << probe.program().output();
  xtest::Picture picture = drawnBox(x, box);
  ASSERT_FALSE(picture.empty()) << "no caption bar drawn";
  xtest::Area bar = areaOf(picture, kCaptionBar);
  xtest::Area ok = areaOf(picture, kButtonFace);
  ASSERT_GT(ok.w, 0) << "no OK button drawn";
  EXPECT_GT(ok.y, bar.y + bar.h) << "the button sits below the caption";
  EXPECT_GT(xtest::countUnlike(picture, ok, kButtonFace, 8), 0) << "the button has its label";

  // On the screen above the box (below the 16-pixel LED strip), then on the
  // caption: neither is OK.
  for (auto [px, py] : {std::pair{ok.x + ok.w / 2, 20}, {bar.x + 4, bar.y + 4}}) {
    x.run({"/usr/bin/xdotool", "mousemove", "--window", box, std::to_string(px), std::to_string(py), "click",
           "1"});
    EXPECT_FALSE(probe.program().waitForLine("box 1 0 0", 300)) << "closed by a tap at " << px << "," << py;
  }
  x.run({"/usr/bin/xdotool", "mousemove", "--window", box, std::to_string(ok.x + ok.w / 2),
         std::to_string(ok.y + ok.h / 2), "click", "1"});
  probe.expectOkAfter("a tap on OK");
}

}  // namespace
