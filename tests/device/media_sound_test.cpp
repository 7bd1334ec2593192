// PlaySound and the wave-out volume: a new sound replaces the old one, an
// unplayable file is silent, the volume word scales each channel of the
// mixer and survives a restart of the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <device/device.h>
#include <device/testing.h>

#include "audio/mixer.h"
#include "support/temp_folder.h"

namespace {

// The tests start sounds through the public PlaySound and wave-out calls, then pull frames
// straight from the process-wide mixer to see how loud each channel came out. levels() does the
// measuring and also consumes what it measures, so a call whose result is dropped serves to move
// past the start of a sound. A playing tone is compared with kTonePeak within 600, silence with
// exact zeros. The waiting test instead blocks a second thread inside the mixer, and the last test
// carries the volume word between two sessions that share a home folder.
std::wstring fixture(const std::string& name) {
  std::string path = std::string(BEATWICK_FIXTURES) + "/audio/" + name;
  return std::wstring(path.begin(), path.end());
}

// Peak level of each channel over the mixer's next frames, once the playing
// sound is prepared (a fill of nothing waits for that alone).
std::pair<int, int> levels(int frames = 4096) {
  // Samples are interleaved stereo, left first, so 4096 frames need 8192 values.
  std::vector<int16_t> samples(size_t(frames) * 2);
  device::audio::Mixer::instance().fillAll(0);
  device::audio::Mixer::instance().render(samples.data(), frames);
  int left = 0, right = 0;
  for (size_t i = 0; i < samples.size(); i += 2) {
    left = std::max(left, std::abs(int(samples[i])));
    right = std::max(right, std::abs(int(samples[i + 1])));
  }
  return {left, right};
}

constexpr int kTonePeak = 16384;  // the fixtures' tone is at half of full scale
// SND_ASYNC lets PlaySound return while the tone still plays, so the test can pull its frames;
// SND_NODEFAULT rules out a fallback sound when a file fails.
constexpr DWORD kFlags = SND_ASYNC | SND_NODEFAULT;

TEST(MediaSound, PlaySoundReplacesTheSoundThatPlays) {
  device::testing::Session session;
  ASSERT_TRUE(PlaySound(fixture("tone_3s.aac").c_str(), nullptr, kFlags));
  levels(2048);
  ASSERT_TRUE(PlaySound(fixture("tone_1s.wav").c_str(), nullptr, kFlags));
  levels(2048);
  // Two tones of this level mixed together could peak near 32768, far outside the tolerance.
  EXPECT_NEAR(levels().first, kTonePeak, 600) << "one sound, not two mixed";

  // Only 6144 frames of the one-second tone have been pulled so far, so the silence below also
  // shows that a failed call stops the sound before it.
  EXPECT_FALSE(PlaySound(fixture("not_audio.aac").c_str(), nullptr, kFlags));
  EXPECT_EQ(levels(), std::make_pair(0, 0)) << "an unplayable sound is silent and no default sound plays";
  EXPECT_FALSE(PlaySound(fixture("missing.wav").c_str(), nullptr, kFlags));

  ASSERT_TRUE(PlaySound(fixture("tone_1s.wav").c_str(), nullptr, kFlags));
  EXPECT_TRUE(PlaySound(nullptr, nullptr, 0));
  EXPECT_EQ(levels(), std::make_pair(0, 0)) << "no name stops the sound";
}

TEST(MediaSound, PlaySoundPlaysAlongTheClockAndEnds) {
  device::testing::Session session;
  ASSERT_TRUE(PlaySound(fixture("tone_1s.wav").c_str(), nullptr, kFlags));
  // The extra 100 ms run past the tone's end. Had the clock not consumed it, the next frames would
  // still come from its loud opening.
  device::testing::advance(1100);  // the silent output consumed the whole sound
  EXPECT_EQ(levels(), std::make_pair(0, 0));
}

TEST(MediaSound, TheSoundThreadWaitsWhileNothingPlaysUntilASoundStarts) {
  device::testing::Session session;
  device::audio::Mixer& mixer = device::audio::Mixer::instance();
  // Held (a closing device): no wait at all, though nothing plays.
  mixer.holdWaits(true);
  std::thread([&] { mixer.waitForSound(600000); }).join();

  // The hold must be lifted before the thread starts, or its wait would return at once and set
  // woke too early.
  mixer.holdWaits(false);
  std::atomic<bool> woke{false};
  std::thread sound([&] {
    mixer.waitForSound(600000);
    woke = true;
  });
  // Gives the thread time to reach its wait; a slow start cannot make the next check fail, since
  // woke is set only after the wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(woke) << "nothing plays: the thread waits";
  ASSERT_TRUE(PlaySound(fixture("tone_1s.wav").c_str(), nullptr, kFlags));
  sound.join();
  EXPECT_TRUE(woke);
  mixer.holdWaits(true);
}

TEST(MediaSound, VolumeWordScalesEachChannel) {
  device::testing::Session session;
  struct Case {
    DWORD word;
    int left;
    int right;
  } cases[] = {
      {0xFFFFFFFF, kTonePeak, kTonePeak},
      {0x00000000, 0, 0},
      {0xFFFF0000, 0, kTonePeak},
      {0x4000FFFF, kTonePeak, kTonePeak / 4},
  };
  // The low half of the word is the left channel and the high half the right: 0x4000FFFF keeps the
  // left at 16384 and scales the right by about a quarter, to 4096.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    ASSERT_EQ(waveOutSetVolume(nullptr, c.word), MMSYSERR_NOERROR);
    DWORD read = 0;
    ASSERT_EQ(waveOutGetVolume(nullptr, &read), MMSYSERR_NOERROR);
    EXPECT_EQ(read, c.word);
    ASSERT_TRUE(PlaySound(fixture("tone_1s.wav").c_str(), nullptr, kFlags));
    levels(2048);
    auto [left, right] = levels();
    EXPECT_NEAR(left, c.left, 600);
    EXPECT_NEAR(right, c.right, 600);
  }
}

TEST(MediaSound, VolumeStaysAcrossDeviceRunsAndRefusesOtherDevices) {
  test_support::TempFolder folder("beatwick-volume");
  ASSERT_TRUE(folder.made());
  // Both sessions get the same home folder, and the inner scopes end the first before the second
  // starts.
  auto options = device::testing::Session::headlessOptions();
  options.deviceHome = folder.string();
  {
    device::testing::Session first(options);
    DWORD word = 0;
    ASSERT_EQ(waveOutGetVolume(nullptr, &word), MMSYSERR_NOERROR);
    EXPECT_EQ(word, 0xFFFFFFFFu) << "a new device plays at full volume";
    device::testing::startTrace();
    device::testing::clearTrace();
    ASSERT_EQ(waveOutSetVolume(nullptr, 0x33331111), MMSYSERR_NOERROR);
    EXPECT_EQ(device::testing::traceCalls("waveOut"),
              std::vector<std::string>{"waveOutSetVolume(0, 0x33331111) -> 0"});
    EXPECT_EQ(waveOutSetVolume(reinterpret_cast<HWAVEOUT>(1), 0), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(waveOutGetVolume(reinterpret_cast<HWAVEOUT>(1), &word), MMSYSERR_BADDEVICEID);
    device::testing::failNext("waveOutSetVolume", MMSYSERR_ERROR);
    EXPECT_EQ(waveOutSetVolume(nullptr, 0), MMSYSERR_ERROR);
  }
  {
    device::testing::Session second(options);
    DWORD word = 0;
    ASSERT_EQ(waveOutGetVolume(nullptr, &word), MMSYSERR_NOERROR);
    // The refused call and the forced failure both passed 0, so reading the earlier word here
    // shows that neither changed the stored volume.
    EXPECT_EQ(word, 0x33331111u);
  }
}

}  // namespace
