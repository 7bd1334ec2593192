// The device clock and the work timed on it: virtual steps per presented
// frame, idle jumps to the next scripted moment, the 32-bit wrap, --until
// and --screenshot.
#include "core/clock.h"
#include "core/screen.h"
#include "device/core_fixture.h"
#include "support/screenshot.h"

namespace {

using coretest::DeviceTest;

class Clock : public DeviceTest {};

TEST_F(Clock, VirtualTimeStepsPerPresentedFrameOnly) {
  device::Options o = device::testing::Session::headlessOptions();
  o.clockStep = 10;
  startDevice(o);
  EXPECT_EQ(GetTickCount(), 0u);
  device::presentScreen();
  device::presentScreen();
  EXPECT_EQ(GetTickCount(), 20u);
  device::testing::advance(5);
  EXPECT_EQ(GetTickCount(), 25u);
}

TEST_F(Clock, AnIdleLoopJumpsToTheNextScriptedMoment) {
  startDevice(device::testing::Session::headlessOptions(), "5000 key 37\n90000 key 38\n");
  createWindow();
  loop(20);
  auto keys = only(WM_KEYDOWN);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].atMs, 5000u);
  EXPECT_EQ(keys[1].atMs, 90000u);
}

TEST_F(Clock, AnIdleLoopWithNothingScheduledStillSeesTimePass) {
  startDevice();
  MSG m;
  for (int i = 0; i < 10; ++i) PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE);
  EXPECT_GT(GetTickCount(), 0u);
}

TEST_F(Clock, TickCountStartsAtTickStartAndWrapsAt32Bits) {
  device::Options o = device::testing::Session::headlessOptions();
  o.tickStart = 4294967290u;
  startDevice(o);
  DWORD before = GetTickCount();
  EXPECT_EQ(before, 4294967290u);
  device::presentScreen();
  DWORD after = GetTickCount();
  EXPECT_EQ(after, 10u);
  EXPECT_EQ(after - before, 16u);  // differences stay right across the wrap
}

TEST_F(Clock, UntilClosesTheWindowAndScreenshotsAreTakenOnTime) {
  device::Options o = device::testing::Session::headlessOptions(8, 4);
  o.untilGiven = true;
  o.untilMs = 100;
  std::string early = makeScratch() + "/early.png", late = scratch_ + "/late.png";
  o.screenshots = {{50, late}, {0, early}};
  startDevice(o);
  createWindow();
  device::PixelView s = device::screen();
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) reinterpret_cast<uint16_t*>(s.pixels + y * s.pitch)[x] = 0xF800;  // red
  MSG m;
  for (int frames = 0; frames < 100;) {
    if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      device::presentScreen();
      ++frames;
      continue;
    }
    if (m.message == WM_QUIT) break;
    DispatchMessageW(&m);
  }
  auto closes = only(WM_CLOSE);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].atMs, 112u);  // the first frame boundary at or past 100
  test_support::Screenshot first(early), second(late);
  ASSERT_TRUE(first.loaded() && second.loaded());
  EXPECT_EQ(second.width(), 8);
  EXPECT_EQ(second.height(), 4);
  EXPECT_EQ(first.at(0, 0).r, 0);     // before anything was drawn
  EXPECT_EQ(second.at(0, 0).r, 255);  // the presented red screen
}

TEST_F(Clock, EachMoveRunsTheListenersThereWereWhenItBegan) {
  // A listener that removes another and adds one, and a listener that moves
  // the clock again from within: every move hears its own listeners once.
  startDevice();
  std::vector<std::string> heard;
  const auto hear = [&](const char* who, uint32_t now) { heard.push_back(who + std::to_string(now)); };
  int second = 0, added = 0;
  const int first = device::clock::addListener([&](uint32_t now) {
    hear("first ", now);
    if (now == 5) device::clock::advance(1);
    if (now != 6 || !second) return;
    device::clock::removeListener(second);
    second = 0;
    added = device::clock::addListener([&](uint32_t n) { hear("added ", n); });
  });
  second = device::clock::addListener([&](uint32_t now) { hear("second ", now); });
  const uint32_t start = device::clock::now();
  ASSERT_EQ(start, 0u);
  device::clock::advance(5);
  device::clock::advance(4);
  device::clock::removeListener(first);
  device::clock::removeListener(added);
  EXPECT_EQ(heard,
            (std::vector<std::string>{"first 5", "first 6", "second 6", "second 5", "first 10", "added 10"}));
}

}  // namespace
