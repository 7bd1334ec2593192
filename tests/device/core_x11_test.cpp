// The SDL backend in a real X server: Xvfb shows the probe program's window,
// xdotool clicks into it, and the program must see the touch at the device
// pixel under the click, in a window titled "Beatwick"; a message box is a
// real modal box that waits for its button.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "e2e/window_xserver.h"

namespace {

TEST(RealWindow, AClickReachesTheProgramAtTheDevicePixelUnderIt) {
  if (!xtest::XServer::available()) GTEST_SKIP() << "Xvfb, xdotool or xwd missing";
  xtest::XServer x("800x900x24");
  ASSERT_TRUE(x.ready()) << "Xvfb did not start: " << x.log();
  const std::string& display = x.display();

  char folder[] = "/tmp/beatwick-core-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  coretest::Child program({coretest::probe(), "--screen", "240x320", "--zoom", "2", "--device-home", folder},
                          {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                           // The X and D-Bus client libraries keep a few blocks to the end of the
                           // process; a sanitizer run would report them as ours.
                           "ASAN_OPTIONS=detect_leaks=0"});
  ASSERT_TRUE(program.waitForLine("ready 0 0 0")) << program.output();

  std::string window = x.findWindow("window_probe");
  ASSERT_FALSE(window.empty()) << "no window appeared";
  EXPECT_EQ(x.run({"/usr/bin/xdotool", "getwindowname", window}), "Beatwick");

  // Zoom 2 below the 16-pixel LED strip: window (100, 216) is device (50, 100).
  x.run({"/usr/bin/xdotool", "mousemove", "--window", window, "100", "216", "click", "1"});
  EXPECT_TRUE(program.waitForLine("down 1 50 100")) << program.output();
  EXPECT_TRUE(program.waitForLine("up 0 50 100")) << program.output();

  program.terminate();  // SDL turns the signal into a close request
  EXPECT_EQ(program.wait(), 0);
  EXPECT_TRUE(program.waitForLine("destroy 0 0 0")) << program.output();
  std::filesystem::remove_all(folder);
}

TEST(RealWindow, AMessageBoxWaitsForItsButtonAndReturnsOk) {
  if (!xtest::XServer::available()) GTEST_SKIP() << "Xvfb, xdotool or xwd missing";
  xtest::XServer x("800x900x24");
  ASSERT_TRUE(x.ready()) << "Xvfb did not start: " << x.log();

  char folder[] = "/tmp/beatwick-core-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  coretest::Child program({coretest::probe(), "--device-home", folder, "--", "messagebox"},
                          {"DISPLAY=" + x.display(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                           "ASAN_OPTIONS=detect_leaks=0"});
  std::string box;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (box.empty() && std::chrono::steady_clock::now() < deadline) {
    // xdotool cannot match a UTF-8 WM_NAME; xwininfo can.
    std::string found = x.run({"/usr/bin/xwininfo", "-name", "Error"});
    size_t id = found.find("Window id: ");
    if (id != std::string::npos) box = found.substr(id + 11, found.find(' ', id + 11) - id - 11);
    if (box.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(box.empty()) << "no box appeared: " << program.output();
  EXPECT_FALSE(program.waitForLine("box 1 0 0", 300)) << "the box waits for its button";
  EXPECT_EQ(program.output().find("Error: "), std::string::npos) << "shown, not printed";

  x.run({"/usr/bin/xdotool", "key", "--window", box, "Return"});
  EXPECT_TRUE(program.waitForLine("box 1 0 0")) << program.output();
  EXPECT_EQ(program.wait(), 0);
  std::filesystem::remove_all(folder);
}

}  // namespace
