// The SDL backend's own logic: the letterbox mapping of window points to
// device pixels, the key map, window-system events becoming messages, the
// LED light, the pacing of presents, and the sound device through SDL's disk driver.
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "backend/backend.h"
#include "backend/sdl/frame_pacer.h"
#include "backend/sdl/gamepad_map.h"
#include "backend/sdl/key_map.h"
#include "backend/sdl/letterbox.h"
#include "device/core_fixture.h"
#include "device/core_process.h"
#include "support/temp_folder.h"
#include "support/wait_for.h"

namespace {

using device::sdl::kLedStrip;

// The device screen keeps its shape at the largest zoom that fits below the LED strip, and is
// centred in the room left over. A window point is mapped back by taking off the strip and the bar
// and dividing by the zoom.
TEST(Letterbox, WindowPointsMapToClampedDevicePixels) {
  struct Case {
    int windowW, windowH;  // window size
    double x, y;           // window point
    int deviceX, deviceY;
    // False when the point lies off the screen. The device coordinates then still name the nearest
    // pixel, so a drag that has left the screen keeps a usable position.
    bool inside;
  };
  // For the wide window the height limits the zoom to 800 / 800 = 1, so the 480 pixels of screen
  // leave 400 on either side, and window x 640 becomes 640 - 400 = 240. At zoom 0.5 there are no
  // bars, and 120 / 0.5 is also 240.
  const Case cases[] = {
      {480, 800 + kLedStrip, 0, kLedStrip, 0, 0, true},  // zoom 1: top-left
      {480, 800 + kLedStrip, 479.5, 799 + kLedStrip, 479, 799, true},
      {240, 400 + kLedStrip, 120, 200 + kLedStrip, 240, 400, true},  // zoom 0.5
      {480, 800 + kLedStrip, 100, 0, 100, 0, false},                 // in the LED strip
      {480, 800 + kLedStrip, 100, kLedStrip - 0.5, 100, 0, false},   // just above the screen
      {480, 800 + kLedStrip, -30, 5000, 0, 799, false},              // outside the window (captured drag)
      {1280, 800 + kLedStrip, 400 + 240, 400 + kLedStrip, 240, 400,
       true},                                                         // wide window: bars left and right
      {1280, 800 + kLedStrip, 1279, kLedStrip + 10, 479, 10, false},  // in the right bar
      {1280, 800 + kLedStrip, 399.9, kLedStrip + 10, 0, 10, false},   // in the left bar
      {480, 1600 + kLedStrip, 240, kLedStrip + 400 + 400, 240, 400,
       true},  // tall window: bars above and below
      {480, 1600 + kLedStrip, 240, kLedStrip + 1600 - 1, 240, 799, false},  // in the bottom bar
  };
  for (const Case& c : cases) {
    device::sdl::Layout l = device::sdl::layout(c.windowW, c.windowH, 480, 800);
    device::sdl::DevicePoint p = device::sdl::toDevice(l, c.x, c.y, 480, 800);
    SCOPED_TRACE(std::to_string(c.windowW) + "x" + std::to_string(c.windowH) + " at " + std::to_string(c.x) +
                 "," + std::to_string(c.y));
    EXPECT_EQ(p.x, c.deviceX);
    EXPECT_EQ(p.y, c.deviceY);
    // The fraction counts here: 399.9 lies 0.1 left of a screen that starts at 400. Cutting -0.1
    // to an integer before the check would give 0 and make the bar look like the first column.
    EXPECT_EQ(p.inside, c.inside);
  }
}

// A zoom of 0 asks for a fitting one: the smaller of the width ratio and the height ratio, with
// the strip taken off the desktop height first. From 2 up it is cut to a whole number; below 2 the
// fraction stays.
TEST(Letterbox, WindowSizeFollowsZoomOrFitsTheDesktopWholeFromTwoUp) {
  struct Case {
    double zoom;
    int screenW, screenH, desktopW, desktopH;
    int w, h;
  };
  // With 600 rows below the strip, 600 / 800 = 0.75 gives 360 x 600. For the 240 x 320 screen on
  // 3840 x 2160 the height allows about 6.7, cut to 6, hence 1440 x 1920.
  const Case cases[] = {
      {2, 240, 320, 1920, 1080, 480, 640},             // a zoom given is kept
      {0, 480, 800, 0, 0, 480, 800},                   // no desktop known: 1
      {0, 480, 800, 1366, 600 + kLedStrip, 360, 600},  // smaller than the screen
      {0, 480, 800, 1920, 1080, 638, 1064},            // 1.33: the most that fits
      {0, 480, 800, 3840, 2160, 960, 1600},            // 2.68: a whole 2, sharp
      {0, 240, 320, 3840, 2160, 1440, 1920},           // 6.7: 6
      {0, 480, 800, 480, 800 + kLedStrip, 480, 800},   // exactly the desktop
  };
  for (const Case& c : cases) {
    auto size = device::sdl::windowSize(c.zoom, c.screenW, c.screenH, c.desktopW, c.desktopH);
    SCOPED_TRACE(std::to_string(c.desktopW) + "x" + std::to_string(c.desktopH));
    EXPECT_EQ(size.w, c.w);
    // The heights in the table are those of the screen alone; the window is taller by the strip
    // whatever the zoom, so the strip itself is not scaled.
    EXPECT_EQ(size.h, c.h + kLedStrip);
    // A desktop of 0 x 0 stands for an unknown size and sets no bound, so the fit is checked only
    // when there is a size.
    if (c.desktopW > 0) {
      EXPECT_LE(size.w, c.desktopW);
      EXPECT_LE(size.h, c.desktopH);
    }
  }
}

// Several desktop keys may share one device key, as F4 and Escape both give 115. The result 0
// means that the device has no such key and nothing is to be sent.
TEST(KeyMap, DesktopKeysBecomeTheDevicesKeys) {
  const std::pair<SDL_Keycode, uint32_t> cases[] = {
      {SDLK_LEFT, 37},        {SDLK_UP, 38},  {SDLK_RIGHT, 39},     {SDLK_F4, 115},
      {SDLK_ESCAPE, 115},     {SDLK_F6, 117}, {SDLK_VOLUMEUP, 117}, {SDLK_F7, 118},
      {SDLK_VOLUMEDOWN, 118}, {SDLK_a, 0},    {SDLK_RETURN, 0},
  };
  for (auto [key, vk] : cases) EXPECT_EQ(device::sdl::virtualKey(key), vk) << SDL_GetKeyName(key);
}

// Buttons map one to one without any state, while the stick has to remember whether it is already
// pushed, so its steps only make sense in the order given.
TEST(Gamepad, ButtonsAndTheLeftStickBecomeTheDevicesKeys) {
  const std::pair<SDL_GameControllerButton, uint32_t> buttons[] = {
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 37},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, 38},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 39},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 40},
      {SDL_CONTROLLER_BUTTON_A, 37},
      {SDL_CONTROLLER_BUTTON_B, 38},
      {SDL_CONTROLLER_BUTTON_X, 39},
      {SDL_CONTROLLER_BUTTON_Y, 0},
      {SDL_CONTROLLER_BUTTON_BACK, 115},
      {SDL_CONTROLLER_BUTTON_START, 0},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 117},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 118},
  };
  for (auto [button, vk] : buttons)
    EXPECT_EQ(device::sdl::gamepadKey(button), vk) << SDL_GameControllerGetStringForButton(button);

  // One tap per push past half way; none while held, none from a drift
  // between a quarter and a half, a new one after coming back.
  struct Step {
    SDL_GameControllerAxis axis;
    int value;
    uint32_t vk;
  };
  // Half way is about 16384 and a quarter about 8192. After the first tap, -12000 is not far
  // enough back to arm the stick again, so the following -17000 gives 0; after the return to 0 the
  // same -17000 taps. Going straight from left to 32767 taps right without a stop in the middle,
  // and the Y axis taps while X is still held, so each axis and direction counts by itself.
  const Step steps[] = {
      {SDL_CONTROLLER_AXIS_LEFTX, -20000, 37},     {SDL_CONTROLLER_AXIS_LEFTX, -32768, 0},
      {SDL_CONTROLLER_AXIS_LEFTX, -12000, 0},      {SDL_CONTROLLER_AXIS_LEFTX, -17000, 0},
      {SDL_CONTROLLER_AXIS_LEFTX, 0, 0},           {SDL_CONTROLLER_AXIS_LEFTX, -17000, 37},
      {SDL_CONTROLLER_AXIS_LEFTX, 32767, 39},      {SDL_CONTROLLER_AXIS_LEFTY, -30000, 38},
      {SDL_CONTROLLER_AXIS_LEFTY, 30000, 40},      {SDL_CONTROLLER_AXIS_RIGHTX, -30000, 0},
      {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, 0},
  };
  device::sdl::StickTaps stick;
  int i = 0;
  for (const Step& s : steps) EXPECT_EQ(stick.move(s.axis, s.value), s.vk) << "step " << i++;
}

// The pacer is handed the present time and answers with the time to show the frame, so made-up
// times can be used and the result does not depend on how fast the machine is.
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
  // After 60 the next beat is 80. A frame at 90 has missed it by less than one period, so it is
  // shown at once and the beat after it stays 100. A frame at 200 has missed the beat at 120 by
  // several periods, so counting starts again there and the next beat is 220.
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

// Dividing by a rate of 0 has no meaning and a negative rate would give a negative period, so both
// must be replaced before the period is worked out.
TEST(FramePacer, ADisplayThatGivesNoRateIsTakenAsSixtyHertz) {
  EXPECT_EQ(device::sdl::refreshPeriod(0), device::sdl::refreshPeriod(60));
  EXPECT_EQ(device::sdl::refreshPeriod(-1), device::sdl::refreshPeriod(60));
  EXPECT_LT(device::sdl::refreshPeriod(144), device::sdl::refreshPeriod(60));
}

// A source that counts the frames pulled and writes a constant sample.
class Tone final : public device::AudioSource {
 public:
  // Each frame holds a left and a right sample, hence twice as many values as frames, while the
  // counter goes up by frames. The constant is not zero, so it can be told from silence.
  void render(int16_t* interleaved, int frames) override {
    for (int i = 0; i < frames * 2; ++i) interleaved[i] = 1234;
    pulled += frames;
  }
  // Atomic because SDL calls for sound on a thread of its own while the test polls the count.
  std::atomic<int64_t> pulled{0};
};

class SdlSound : public coretest::DeviceTest {};

// SDL's disk driver writes to a file what a sound card would play, so the samples can be read back
// after the device is closed.
TEST_F(SdlSound, TheSoundDevicePullsFromTheSourceThroughTheDiskDriver) {
  std::string file = makeScratch() + "/audio.raw";
  // The SDL variables must be set before the device starts, since SDL picks its drivers when it is
  // initialised.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  device::Options o = device::testing::Session::headlessOptions();
  // The headless options serve as a base; clearing this flag is what selects the SDL backend, as
  // the name check below confirms.
  o.headless = false;
  o.audio = device::AudioMode::Auto;
  startDevice(o);
  ASSERT_STREQ(device::backend().name(), "sdl");
  Tone tone;
  ASSERT_TRUE(device::backend().openAudio(&tone)) << SDL_GetError();
  // A quarter of a second of sound at 44100 frames a second is 11025 frames, polled every 10 ms
  // with a limit of 10 s. Running out of time shows up in the count check further down.
  test_support::waitFor([&] { return tone.pulled >= 44100 / 4; }, std::chrono::seconds(10),
                        std::chrono::milliseconds(10));
  // Closing comes before the file is read and before the tone goes out of scope, because the sound
  // thread may pull from the tone until then.
  device::backend().closeAudio();
  EXPECT_GE(tone.pulled, 44100 / 4);
  // The disk driver may write a buffer of silence before the first pull.
  FILE* in = std::fopen(file.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  int16_t samples[2] = {0, 0};
  // Reads one stereo frame at a time and stops at the first that is not silent. If the file is
  // empty or holds nothing but silence, the samples stay 0 and the checks below fail.
  while (std::fread(samples, sizeof samples, 1, in) == 1 && samples[0] == 0 && samples[1] == 0) {
  }
  std::fclose(in);
  EXPECT_EQ(samples[0], 1234);
  EXPECT_EQ(samples[1], 1234);
}

// The audio option is left as the headless options give it. Opening must then report false even
// though the backend itself runs with a window.
TEST_F(SdlSound, NoSoundDeviceWithAudioNone) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  device::Options o = device::testing::Session::headlessOptions();
  o.headless = false;
  startDevice(o);
  Tone tone;
  EXPECT_FALSE(device::backend().openAudio(&tone));
}

TEST_F(SdlSound, WithoutASoundDeviceOneLineOnceInPlaceOfTheLibrariesOwn) {
  // No such driver, then ALSA on a machine without a sound card: ALSA's
  // library would print its own lines.
  for (const char* driver : {"none-such", "alsa"}) {
    SCOPED_TRACE(driver);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", driver, 1);
    device::Options o = device::testing::Session::headlessOptions();
    o.headless = false;
    o.audio = device::AudioMode::Auto;
    startDevice(o);
    Tone tone;
    ::testing::internal::CaptureStderr();
    bool opened = device::backend().openAudio(&tone);
    // A second try is made only after a failed first one. Both run inside the same capture, so the
    // exact comparison below also shows that the second failure prints nothing more.
    bool again = !opened && device::backend().openAudio(&tone);
    std::string said = ::testing::internal::GetCapturedStderr();
    device::backend().closeAudio();
    // Ends the session inside the loop, so that the next pass starts a new one under the other
    // driver name.
    session_.reset();
    if (opened) continue;  // this machine has a sound card
    EXPECT_FALSE(again);
    EXPECT_EQ(said, "no sound device: playing silently\n");
  }
}

class SdlWindow : public coretest::DeviceTest {
 protected:
  // The device's window as SDL knows it.
  static SDL_Window* sdlWindow() {
    // SDL 2 has no call that lists its windows, but it hands out ids counting up from 1, so trying
    // the low ids finds the window.
    for (Uint32 id = 1; id < 64; ++id)
      if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
    return nullptr;
  }
  // The SDL backend on SDL's dummy video driver, a 240 × 320 screen at zoom 1.
  void startSdl() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    device::Options o = device::testing::Session::headlessOptions(240, 320);
    o.headless = false;
    // At zoom 1 one device pixel is one window point, so the event helpers below only have to add
    // the strip to y.
    o.zoom = 1;
    startDevice(o);
  }
  // SDL copies the event, so a local one is enough. The assertion leaves only this helper: a
  // failed push is reported, but the calling test goes on.
  static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  // A finger event at the centre of device pixel (x, y) of a zoom-1 window.
  static SDL_Event finger(Uint32 type, SDL_FingerID id, int x, int y, int w, int h) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    // SDL gives touch positions as fractions of the window, from 0 to 1. The added half aims at
    // the middle of the pixel, so rounding cannot slip into the neighbour: x 60 of 240 becomes
    // 60.5 / 240.
    e.tfinger.x = (x + 0.5f) / w;
    e.tfinger.y = (y + kLedStrip + 0.5f) / h;
    return e;
  }
  static SDL_Event mouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    // Motion and button events keep their position in different members of the union, so the type
    // decides which is filled. A negative y lands in the LED strip.
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y + kLedStrip;
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = x;
      e.button.y = y + kLedStrip;
    }
    return e;
  }
  static SDL_Event key(SDL_Keycode code, Uint8 repeat) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = code;
    e.key.repeat = repeat;
    return e;
  }
  static SDL_Event windowEvent(Uint8 what) {
    // As in the other helpers, the window id stays 0. If the backend came to match events to
    // windows by id, these helpers would have to fill it in.
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
  }
};

TEST_F(SdlWindow, TouchMouseKeysFocusAndCloseBecomeTheWindowsMessages) {
  startSdl();
  ASSERT_STREQ(device::backend().name(), "sdl");
  createWindow();
  loop(5);
  SDL_Window* window = sdlWindow();
  ASSERT_NE(window, nullptr);
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  ASSERT_EQ(w, 240);
  ASSERT_EQ(h, 320 + kLedStrip);
  // Drops what creating the window sent, so that the list of expected messages can begin with the
  // first touch.
  received.clear();

  push(finger(SDL_FINGERDOWN, 1, 60, 80, w, h));
  push(finger(SDL_FINGERDOWN, 2, 10, 10, w, h));  // a second finger is not the stylus
  push(finger(SDL_FINGERMOTION, 2, 11, 11, w, h));
  push(finger(SDL_FINGERMOTION, 1, 100, 300, w, h));
  push(mouse(SDL_MOUSEBUTTONDOWN, 5, 5));  // the mouse waits while a finger touches
  push(finger(SDL_FINGERUP, 2, 11, 11, w, h));
  push(finger(SDL_FINGERUP, 1, 239, 319, w, h));
  push(mouse(SDL_MOUSEMOTION, 7, 7));  // no hover without a touch
  push(mouse(SDL_MOUSEBUTTONDOWN, 20, 30));
  push(mouse(SDL_MOUSEMOTION, 21, 31));
  push(mouse(SDL_MOUSEBUTTONUP, 22, 32));
  push(key(SDLK_LEFT, 0));
  push(key(SDLK_LEFT, 1));  // held down: the repeats are key-downs too
  push(key(SDLK_a, 0));     // no device key
  push(key(SDLK_ESCAPE, 0));
  // Without a quit message the loop gives -1 when its time is up. Running it here has the touches
  // and keys handled while the window still has the focus.
  EXPECT_EQ(loop(5), -1);
  push(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
  push(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
  push(windowEvent(SDL_WINDOWEVENT_CLOSE));
  // The close event destroys the window, and the loop returns the exit code 7 that follows from
  // it.
  EXPECT_EQ(loop(), 7);

  struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Seen> seen;
  // Cursor and paint messages are left out, since they come in between and say nothing about the
  // order of the input.
  for (const coretest::Received& r : received)
    if (r.message != WM_SETCURSOR && r.message != WM_PAINT) seen.push_back({r.message, r.wParam, r.lParam});
  // Of the fifteen events in the first batch six leave no trace: the three of the second finger,
  // the mouse press during the touch, the motion without a button and the key A. The last three
  // messages come from the window being destroyed.
  const std::vector<Seen> expected = {
      {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 80)},
      {WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100, 300)},
      {WM_LBUTTONUP, 0, MAKELPARAM(239, 319)},
      {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 30)},
      {WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(21, 31)},
      {WM_LBUTTONUP, 0, MAKELPARAM(22, 32)},
      {WM_KEYDOWN, VK_LEFT, 1},
      {WM_KEYDOWN, VK_LEFT, 1},
      {WM_KEYDOWN, 115, 1},
      {WM_ACTIVATE, WA_INACTIVE, 0},
      {WM_KILLFOCUS, 0, 0},
      {WM_ACTIVATE, WA_ACTIVE, 0},
      {WM_SETFOCUS, 0, 0},
      {WM_CLOSE, 0, 0},
      {WM_ACTIVATE, WA_INACTIVE, 0},
      {WM_KILLFOCUS, 0, 0},
      {WM_DESTROY, 0, 0},
  };
  // An assertion and not an expectation, because the loop below indexes both lists with the same
  // number.
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].message, expected[i].message) << "message " << i;
    EXPECT_EQ(seen[i].wParam, expected[i].wParam) << "message " << i;
    // For activation and focus messages only the message and wParam are compared.
    bool focus =
        seen[i].message == WM_ACTIVATE || seen[i].message == WM_KILLFOCUS || seen[i].message == WM_SETFOCUS;
    if (!focus) {
      EXPECT_EQ(seen[i].lParam, expected[i].lParam) << "message " << i;
    }
  }
}

// Where the press lands decides about the whole drag: one begun on the strip stays ignored even
// over the screen, one begun on the screen goes on outside it with clamped points.
TEST_F(SdlWindow, APressOutsideTheScreenIsNoTouchAndADragLeavingItEndsAtTheEdge) {
  startSdl();
  createWindow();
  loop(5);
  SDL_Window* window = sdlWindow();
  ASSERT_NE(window, nullptr);
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  received.clear();

  // On the LED strip: no touch, nor its drag and release.
  push(mouse(SDL_MOUSEBUTTONDOWN, 100, -8));
  push(mouse(SDL_MOUSEMOTION, 100, 50));
  push(mouse(SDL_MOUSEBUTTONUP, 100, 50));
  // The ignored finger must not stay behind as the current one, or the mouse press that follows
  // would be held back.
  push(finger(SDL_FINGERDOWN, 1, 50, -10, w, h));
  push(finger(SDL_FINGERMOTION, 1, 50, 40, w, h));
  push(finger(SDL_FINGERUP, 1, 50, 40, w, h));
  // From the screen out past its right and bottom edges: the last point clamped.
  push(mouse(SDL_MOUSEBUTTONDOWN, 200, 300));
  push(mouse(SDL_MOUSEMOTION, 300, 400));
  push(mouse(SDL_MOUSEBUTTONUP, 310, 410));
  push(finger(SDL_FINGERDOWN, 2, 10, 10, w, h));
  push(finger(SDL_FINGERUP, 2, 10, -10, w, h));
  EXPECT_EQ(loop(5), -1);

  std::vector<std::pair<UINT, LPARAM>> seen;
  for (const coretest::Received& r : received)
    if (r.message == WM_LBUTTONDOWN || r.message == WM_MOUSEMOVE || r.message == WM_LBUTTONUP)
      seen.emplace_back(r.message, r.lParam);
  // On a 240 x 320 screen the points (300, 400) and (310, 410) both clamp to (239, 319), and the
  // finger lifted at y -10 ends at y 0.
  const std::vector<std::pair<UINT, LPARAM>> expected = {
      {WM_LBUTTONDOWN, MAKELPARAM(200, 300)}, {WM_MOUSEMOVE, MAKELPARAM(239, 319)},
      {WM_LBUTTONUP, MAKELPARAM(239, 319)},   {WM_LBUTTONDOWN, MAKELPARAM(10, 10)},
      {WM_LBUTTONUP, MAKELPARAM(10, 0)},
  };
  EXPECT_EQ(seen, expected);
}

TEST_F(SdlWindow, AGamepadPluggedInTapsTheLanesAndUnpluggedIsGone) {
  // SDL hands gamepad input only to a program with the keyboard focus, which
  // the dummy driver's window never has.
  setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
  startSdl();
  createWindow();
  loop(5);
  received.clear();
  // A virtual gamepad, plugged in while the program runs: SDL numbers its
  // buttons and axes in the game controller's own order.
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "test pad";
  int index = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(index, 0) << SDL_GetError();
  SDL_Joystick* pad = SDL_JoystickOpen(index);
  ASSERT_NE(pad, nullptr) << SDL_GetError();
  // The device index is only a place in SDL's current list, while the instance id stays with this
  // pad, so the id is what can still be asked for after unplugging.
  const SDL_JoystickID id = SDL_JoystickInstanceID(pad);
  ASSERT_TRUE(SDL_IsGameController(index)) << "no mapping for the virtual pad";
  // Gives the backend time to see the new device and open it before the first button is pressed.
  loop(5);
  // SDL takes over the state of a virtual pad at its next update. Without the loop between press
  // and release the two would cancel out and no event would arise.
  auto press = [&](SDL_GameControllerButton b) {
    SDL_JoystickSetVirtualButton(pad, b, SDL_PRESSED);
    loop(2);
    SDL_JoystickSetVirtualButton(pad, b, SDL_RELEASED);
    loop(2);
  };
  press(SDL_CONTROLLER_BUTTON_A);
  press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  press(SDL_CONTROLLER_BUTTON_Y);  // no device key
  // Fully up is the lowest value of the axis and counts as one tap of the up key; the return to 0
  // adds none.
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -32768);
  loop(2);
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 0);
  loop(2);
  press(SDL_CONTROLLER_BUTTON_BACK);
  // The test gives up its own hold on the pad first, so that the check after the detaching tells
  // whether the backend has let go of its controller.
  SDL_JoystickClose(pad);
  ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
  loop(5);
  EXPECT_EQ(SDL_GameControllerFromInstanceID(id), nullptr) << "closed once unplugged";

  std::vector<WPARAM> keys;
  for (const coretest::Received& r : received)
    if (r.message == WM_KEYDOWN) keys.push_back(r.wParam);
  EXPECT_EQ(keys, (std::vector<WPARAM>{VK_LEFT, VK_RIGHT, VK_UP, 115}));
}

TEST_F(SdlWindow, LedOneLightsInTheStripAboveTheScreen) {
  startSdl();
  createWindow();
  loop(5);
  SDL_Window* window = sdlWindow();
  ASSERT_NE(window, nullptr);
  // Reads the pixel in the middle of the LED's box straight from the window surface. The box comes
  // from the same layout function for the surface's size, rows are stepped by pitch since they may
  // be padded, and the surface format turns the raw value into colours.
  auto ledColour = [window] {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    device::sdl::Box led = device::sdl::layout(surface->w, surface->h, 240, 320).led;
    Uint32 pixel = 0;
    std::memcpy(&pixel,
                static_cast<uint8_t*>(surface->pixels) + (led.y + led.h / 2) * surface->pitch +
                    (led.x + led.w / 2) * surface->format->BytesPerPixel,
                surface->format->BytesPerPixel);
    SDL_Color c{};
    SDL_GetRGB(pixel, surface->format, &c.r, &c.g, &c.b);
    return c;
  };
  // State 1 switches the light on and 0 off. No loop runs between a call and the reading of the
  // colour, so the call itself has to bring the change to the window.
  auto setLed = [](UINT led, INT state) {
    NLED_SETTINGS_INFO info{};
    info.LedNum = led;
    info.OffOnBlink = state;
    return NLedSetDevice(NLED_SETTINGS_INFO_ID, &info);
  };
  const SDL_Color off = ledColour();
  // The call succeeds for LED 0 as well, but the strip must stay as it was: only LED 1 is drawn.
  ASSERT_EQ(setLed(0, 1), TRUE);
  EXPECT_EQ(ledColour().g, off.g) << "LED 0 is not shown";
  ASSERT_EQ(setLed(1, 1), TRUE);
  EXPECT_GT(ledColour().g, 200);
  EXPECT_LT(off.g, 100);
  ASSERT_EQ(setLed(1, 0), TRUE);
  EXPECT_EQ(ledColour().g, off.g);
}

// Runs the probe as a child process, so the display variables can be changed for it alone and its
// exit code and whole output can be checked.
TEST(NoDisplay, TheWindowedProgramEndsAtOnceNamingTheDisplayAndHeadless) {
  test_support::TempFolder home("beatwick-core");
  ASSERT_TRUE(home.made());
  struct Case {
    std::vector<std::string> environment;  // a name alone removes it
    std::string line;
  };
  const Case cases[] = {
      {{"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
       "cannot open the display: neither DISPLAY nor WAYLAND_DISPLAY is set (try --headless)"},
      {{"DISPLAY=/nonexistent/x11:0", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
       "cannot open the display DISPLAY=/nonexistent/x11:0: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment[0]);
    auto started = std::chrono::steady_clock::now();
    coretest::Child program({coretest::probe(), "--device-home", home.string()}, c.environment);
    EXPECT_EQ(program.wait(5000), 2);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    const std::string& out = program.output();
    // A search from the end that may only match at position 0 is a test for the beginning. In the
    // second case the reason after the colon is left open, as its wording comes from outside the
    // program.
    EXPECT_EQ(out.rfind(coretest::probe() + ": " + c.line, 0), 0u) << out;
    EXPECT_TRUE(out.ends_with(" (try --headless)\n")) << out;
    // One line break in all means that no library has added a message of its own.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  }
}

class MessageBox : public coretest::DeviceTest {};

// The wide text must come out as UTF-8: U+00E9 becomes the two bytes C3 A9. Both the headless
// backend and SDL on its dummy driver have to print the same line.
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
