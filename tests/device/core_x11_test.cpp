// The SDL backend in a real X server: Xvfb shows the probe program's window,
// xdotool clicks into it, and the program must see the touch at the device
// pixel under the click, in a window titled "Beatwick".
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "device/core_process.h"

namespace {

bool onPath(const char* program) {
  std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Runs a short X client and returns its output, or empty after the time-out.
std::string xclient(const std::vector<std::string>& argv, const std::string& display) {
  coretest::Child c(argv, {"DISPLAY=" + display});
  return c.wait(5000) == 0 ? trimmed(c.output()) : std::string();
}

TEST(RealWindow, AClickReachesTheProgramAtTheDevicePixelUnderIt) {
  if (!onPath("Xvfb") || !onPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  // -displayfd 1: Xvfb picks a free display and prints its number when ready.
  coretest::Child server(
      {"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "800x900x24", "-nolisten", "tcp"});
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (server.output().find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline)
    server.readMore(100);
  std::string number = server.output().substr(0, server.output().find('\n'));
  ASSERT_FALSE(number.empty()) << "Xvfb did not start: " << server.output();
  std::string display = ":" + number;

  char folder[] = "/tmp/beatwick-core-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  coretest::Child program({coretest::probe(), "--screen", "240x320", "--zoom", "2", "--device-home", folder},
                          {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                           // The X and D-Bus client libraries keep a few blocks to the end of the
                           // process; a sanitizer run would report them as ours.
                           "ASAN_OPTIONS=detect_leaks=0"});
  ASSERT_TRUE(program.waitForLine("ready 0 0 0")) << program.output();

  std::string window;
  for (int i = 0; i < 50 && window.empty(); ++i) {
    window = xclient({"/usr/bin/xdotool", "search", "--class", "window_probe"}, display);
    window = window.substr(0, window.find('\n'));
    if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(window.empty()) << "no window appeared";
  EXPECT_EQ(xclient({"/usr/bin/xdotool", "getwindowname", window}, display), "Beatwick");

  // Zoom 2 below the 16-pixel LED strip: window (100, 216) is device (50, 100).
  xclient({"/usr/bin/xdotool", "mousemove", "--window", window, "100", "216", "click", "1"}, display);
  EXPECT_TRUE(program.waitForLine("down 1 50 100")) << program.output();
  EXPECT_TRUE(program.waitForLine("up 0 50 100")) << program.output();

  program.terminate();  // SDL turns the signal into a close request
  EXPECT_EQ(program.wait(), 0);
  EXPECT_TRUE(program.waitForLine("destroy 0 0 0")) << program.output();
  server.terminate();
  server.wait();
  std::filesystem::remove_all(folder);
}

}  // namespace
