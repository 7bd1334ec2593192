// The SDL backend's own logic: the letterbox mapping of window points to
// device pixels, the key map, the pacing of presents, and the sound device
// through SDL's disk driver.
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "backend/backend.h"
#include "backend/sdl/frame_pacer.h"
#include "backend/sdl/key_map.h"
#include "backend/sdl/letterbox.h"
#include "device/core_fixture.h"

namespace {

using device::sdl::kLedStrip;

TEST(Letterbox, WindowPointsMapToClampedDevicePixels) {
  struct Case {
    int windowW, windowH;  // window size
    double x, y;           // window point
    int deviceX, deviceY;
  };
  const Case cases[] = {
      {480, 800 + kLedStrip, 0, kLedStrip, 0, 0},  // zoom 1: top-left
      {480, 800 + kLedStrip, 479.5, 799 + kLedStrip, 479, 799},
      {240, 400 + kLedStrip, 120, 200 + kLedStrip, 240, 400},         // zoom 0.5
      {480, 800 + kLedStrip, 100, 0, 100, 0},                         // in the LED strip: clamped to the top
      {480, 800 + kLedStrip, -30, 5000, 0, 799},                      // outside the window (captured drag)
      {1280, 800 + kLedStrip, 400 + 240, 400 + kLedStrip, 240, 400},  // wide window: bars left and right
      {480, 1600 + kLedStrip, 240, kLedStrip + 400 + 400, 240, 400},  // tall window: bars above and below
  };
  for (const Case& c : cases) {
    device::sdl::Layout l = device::sdl::layout(c.windowW, c.windowH, 480, 800);
    device::sdl::DevicePoint p = device::sdl::toDevice(l, c.x, c.y, 480, 800);
    EXPECT_EQ(p.x, c.deviceX) << c.windowW << "x" << c.windowH << " at " << c.x << "," << c.y;
    EXPECT_EQ(p.y, c.deviceY) << c.windowW << "x" << c.windowH << " at " << c.x << "," << c.y;
  }
}

TEST(Letterbox, WindowSizeFollowsZoomOrFitsTheDesktopAtMostOne) {
  auto size = device::sdl::windowSize(2, 240, 320, 1920, 1080);
  EXPECT_EQ(size.w, 480);
  EXPECT_EQ(size.h, 640 + kLedStrip);
  size = device::sdl::windowSize(0, 480, 800, 1920, 1080);
  EXPECT_EQ(size.w, 480);  // fits: not enlarged
  size = device::sdl::windowSize(0, 480, 800, 1366, 600 + kLedStrip);
  EXPECT_EQ(size.h, 600 + kLedStrip);
  EXPECT_EQ(size.w, 360);
}

TEST(KeyMap, DesktopKeysBecomeTheDevicesKeys) {
  const std::pair<SDL_Keycode, uint32_t> cases[] = {
      {SDLK_LEFT, 37},        {SDLK_UP, 38},  {SDLK_RIGHT, 39},     {SDLK_F4, 115},
      {SDLK_ESCAPE, 115},     {SDLK_F6, 117}, {SDLK_VOLUMEUP, 117}, {SDLK_F7, 118},
      {SDLK_VOLUMEDOWN, 118}, {SDLK_a, 0},    {SDLK_RETURN, 0},
  };
  for (auto [key, vk] : cases) EXPECT_EQ(device::sdl::virtualKey(key), vk) << SDL_GetKeyName(key);
}

TEST(FramePacer, PresentsKeepOneRhythmAndALateFrameStartsANewOne) {
  using namespace std::chrono_literals;
  const auto period = device::sdl::refreshPeriod(50);
  ASSERT_EQ(period, 20ms);
  device::sdl::FramePacer pacer(period);
  const device::sdl::PaceClock::time_point t0{1000s};
  struct Step {
    std::chrono::milliseconds now;  // when the frame is presented, after t0
    std::chrono::milliseconds shown;
  };
  const Step steps[] = {
      {0ms, 0ms},      // the first frame is shown at once
      {1ms, 20ms},     // quick frames wait for the next beat
      {21ms, 40ms},    //
      {45ms, 60ms},    //
      {90ms, 90ms},    // a slow frame: shown at once, the rhythm kept
      {91ms, 100ms},   //
      {200ms, 200ms},  // far behind: a new rhythm from here, no catching up
      {201ms, 220ms},  //
  };
  for (const Step& s : steps) EXPECT_EQ(pacer.showAt(t0 + s.now), t0 + s.shown) << s.now.count() << " ms";
}

TEST(FramePacer, ADisplayThatGivesNoRateIsTakenAsSixtyHertz) {
  EXPECT_EQ(device::sdl::refreshPeriod(0), device::sdl::refreshPeriod(60));
  EXPECT_EQ(device::sdl::refreshPeriod(-1), device::sdl::refreshPeriod(60));
  EXPECT_LT(device::sdl::refreshPeriod(144), device::sdl::refreshPeriod(60));
}

// A source that counts the frames pulled and writes a constant sample.
class Tone final : public device::AudioSource {
 public:
  void render(int16_t* interleaved, int frames) override {
    for (int i = 0; i < frames * 2; ++i) interleaved[i] = 1234;
    pulled += frames;
  }
  std::atomic<int64_t> pulled{0};
};

class SdlSound : public coretest::DeviceTest {};

TEST_F(SdlSound, TheSoundDevicePullsFromTheSourceThroughTheDiskDriver) {
  std::string file = makeScratch() + "/audio.raw";
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  device::Options o = device::testing::Session::headlessOptions();
  o.headless = false;
  o.audio = device::AudioMode::Auto;
  startDevice(o);
  ASSERT_STREQ(device::backend().name(), "sdl");
  Tone tone;
  ASSERT_TRUE(device::backend().openAudio(&tone)) << SDL_GetError();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (tone.pulled < 44100 / 4 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  device::backend().closeAudio();
  EXPECT_GE(tone.pulled, 44100 / 4);
  FILE* in = std::fopen(file.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  int16_t samples[2] = {0, 0};
  EXPECT_EQ(std::fread(samples, sizeof samples, 1, in), 1u);
  std::fclose(in);
  EXPECT_EQ(samples[0], 1234);
  EXPECT_EQ(samples[1], 1234);
}

TEST_F(SdlSound, NoSoundDeviceWithAudioNone) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  device::Options o = device::testing::Session::headlessOptions();
  o.headless = false;
  startDevice(o);
  Tone tone;
  EXPECT_FALSE(device::backend().openAudio(&tone));
}

class MessageBox : public coretest::DeviceTest {};

TEST_F(MessageBox, WithoutADisplayItPrintsCaptionAndTextAndReturnsOk) {
  for (bool headless : {true, false}) {
    SCOPED_TRACE(headless ? "headless" : "SDL without a display");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    device::Options o = device::testing::Session::headlessOptions();
    o.headless = headless;
    startDevice(o);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxW(nullptr, L"Cannot open \u00e9.bmp", L"Error", MB_OK), IDOK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error: Cannot open \xC3\xA9.bmp\n");
    session_.reset();
  }
}

}  // namespace
