// The audio offset on the silent output paced by the device clock and on SDL's
// disk audio driver: the music's first sound reaches the output that much
// later, or earlier, after the graph's Run, and the end of the music moves
// with it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <device/device.h>
#include <device/testing.h>

#include "audio/mixer.h"
#include "support/temp_folder.h"
#include "support/text_file.h"
#include "support/wave_file.h"

namespace {

constexpr int kRate = 44100;

// A 16-bit stereo WAV: `silentMs` of silence, then `toneMs` of a tone.
std::string writeWav(const std::string& name, int silentMs, int toneMs) {
  std::vector<int16_t> samples;
  for (int i = 0; i < kRate * (silentMs + toneMs) / 1000; ++i) {
    bool tone = i >= kRate * silentMs / 1000;
    auto value = int16_t(tone ? 8000 * std::sin(i * 2 * M_PI * 440 / kRate) + (i % 2 ? 1 : -1) * 100 : 0);
    samples.insert(samples.end(), {value, value});
  }
  return test_support::writeFile(test_support::processFolder().path(), name, test_support::waveFile(samples));
}

struct Played {
  double firstSoundMs = -1;  // after Run
  uint32_t completeAtMs = 0;
};

// Where the sound goes: the silent sink on the virtual clock, or SDL's disk
// driver on the real clock, writing the sound into a file.
enum class Output { Silent, Disk };

device::Options optionsFor(Output output, int32_t offsetMs) {
  device::Options options = device::testing::Session::headlessOptions();
  options.audioOffsetMs = offsetMs;
  if (output == Output::Silent) return options;
  std::string file =
      (std::filesystem::path(test_support::processFolder().path()) / "offset-disk.raw").string();
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  options.headless = false;
  options.audio = device::AudioMode::Auto;
  options.clock = device::ClockMode::Real;
  return options;
}

// Until the first sound on the silent sink, as the device clock moves; on the
// disk driver, as the sound device pulls by itself while the program polls
// its queue (which keeps the decoder awake).
void waitForSound(Output output, Played& played, IMediaEventEx* events, uint32_t runAt) {
  auto& mixer = device::audio::Mixer::instance();
  if (output == Output::Disk) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    MSG message = {};
    while (!mixer.firstSound().heard && std::chrono::steady_clock::now() < deadline) {
      PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (mixer.firstSound().heard) played.firstSoundMs = double(mixer.firstSound().frames) * 1000 / kRate;
    return;
  }
  for (int ms = 0; ms < 3000 && played.completeAtMs == 0; ms += 4) {
    device::testing::advance(4);
    if (played.firstSoundMs < 0 && mixer.firstSound().heard)
      played.firstSoundMs = double(mixer.firstSound().frames) * 1000 / kRate;
    LONG code = 0;
    LONG_PTR a = 0, b = 0;
    if (events->GetEvent(&code, &a, &b, 0) == S_OK && code == EC_COMPLETE)
      played.completeAtMs = device::testing::now() - runAt;
  }
}

Played play(const std::string& file, int32_t offsetMs, Output output = Output::Silent) {
  device::testing::Session session(optionsFor(output, offsetMs));
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IGraphBuilder* graph = nullptr;
  IMediaControl* control = nullptr;
  IMediaEventEx* events = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder,
                             reinterpret_cast<void**>(&graph)),
            S_OK);
  graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events));
  std::wstring name(file.begin(), file.end());
  EXPECT_EQ(graph->RenderFile(name.c_str(), nullptr), S_OK);
  device::testing::advance(100);
  uint32_t runAt = device::testing::now();
  EXPECT_EQ(control->Run(), S_OK);
  Played played;
  waitForSound(output, played, events, runAt);
  events->Release();
  control->Release();
  graph->Release();
  CoUninitialize();
  return played;
}

TEST(AudioOffset, MovesTheFirstSoundAndTheEndAgainstTheClock) {
  std::string file = writeWav("offset.wav", 300, 200);
  Played plain = play(file, 0);
  ASSERT_GE(plain.firstSoundMs, 0);
  EXPECT_NEAR(plain.firstSoundMs, 300, 1);
  struct Case {
    int32_t offsetMs;
  };
  for (Case c : {Case{120}, Case{-120}, Case{-250}, Case{1000}}) {
    SCOPED_TRACE(c.offsetMs);
    Played shifted = play(file, c.offsetMs);
    EXPECT_NEAR(shifted.firstSoundMs - plain.firstSoundMs, c.offsetMs, 0.1);
    EXPECT_NEAR(double(shifted.completeAtMs) - plain.completeAtMs, c.offsetMs, 8);
  }
}

TEST(AudioOffset, MovesTheFirstSoundHandedToSdlsDiskDriver) {
  std::string file = writeWav("offset-disk.wav", 300, 200);
  Played plain = play(file, 0, Output::Disk);
  ASSERT_GE(plain.firstSoundMs, 0) << "no sound reached the disk driver";
  EXPECT_NEAR(plain.firstSoundMs, 300, 1);
  for (int32_t offsetMs : {120, -120}) {
    SCOPED_TRACE(offsetMs);
    Played shifted = play(file, offsetMs, Output::Disk);
    EXPECT_NEAR(shifted.firstSoundMs - plain.firstSoundMs, offsetMs, 0.1);
  }
}

TEST(AudioOffset, AnOffsetPastTheEndEndsTheMusicAtOnce) {
  std::string file = writeWav("short.wav", 0, 100);
  Played shifted = play(file, -500);
  EXPECT_LT(shifted.firstSoundMs, 0) << "nothing is heard";
  EXPECT_GT(shifted.completeAtMs, 0u);
  EXPECT_LE(shifted.completeAtMs, 8u);
}

}  // namespace
