// Sound effects, the volume keys' steps with the ring setting, and the LED,
// checked on a headless device through its state and its call record.
#include <string>
#include <vector>

#include <device/audio.h>
#include <device/led.h>
#include <device/registry.h>
#include <device/testing.h>
#include <gtest/gtest.h>
#include <kelvara.h>

namespace {

using device::testing::traceCalls;

constexpr const wchar_t* kRingKey = L"ControlPanel\\SoundCategories\\Ring";

class SoundTest : public ::testing::Test {
 protected:
  // The word holds the left channel in its low half and the right one in its high half, so
  // 0x80002000 means left 0x2000 and right 0x8000.
  DWORD volume() {
    DWORD word = 0;
    EXPECT_EQ(waveOutGetVolume(nullptr, &word), MMSYSERR_NOERROR);
    return word;
  }
  // The fatal check needs a function that returns void, and it ends this helper only, not the
  // calling test.
  void setVolume(DWORD word) { ASSERT_EQ(waveOutSetVolume(nullptr, word), MMSYSERR_NOERROR); }
  // -1 when the value is missing.
  int64_t initVol() {
    // The result type is wider than a DWORD, so -1 for a missing value cannot collide with a
    // stored one.
    DWORD value = 0;
    if (FAILED(RegistryGetDWORD(HKEY_CURRENT_USER, kRingKey, L"InitVol", &value))) return -1;
    return value;
  }

  // A new session for each test keeps volume, registry and LED changes from reaching the next one.
  device::testing::Session session;
};

TEST_F(SoundTest, PlayStartsTheHeldPathAsyncWithoutDefault) {
  Sound sound(L"\\sounds\\hit.wav");
  device::testing::startTrace();
  sound.play();
  const auto calls = traceCalls("PlaySound(");
  ASSERT_EQ(calls.size(), 1u);
  // 0x3 joins SND_ASYNC and SND_NODEFAULT: the call returns at once, and a missing file stays
  // silent. The doubled backslashes come from the trace, which escapes them.
  EXPECT_EQ(calls[0].substr(0, calls[0].rfind(" -> ")), "PlaySound(\"\\\\sounds\\\\hit.wav\", NULL, 0x3)");
}

TEST_F(SoundTest, PathsThatDoNotFitAreCutTo259CharactersAndNoneIsEmpty) {
  const std::wstring longPath(300, L'a');
  // 300 characters are cut to 259, which leaves room for the terminator in an array of 260.
  Sound sound(longPath.c_str());
  Sound copy(L"x");
  copy = sound;  // the header's copy takes the whole array, terminator included
  Sound none(nullptr);
  device::testing::startTrace();
  copy.play();
  none.play();
  const auto calls = traceCalls("PlaySound(");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(calls[0].find('"' + std::string(259, 'a') + '"'), std::string::npos) << calls[0];
  EXPECT_EQ(calls[1].find("PlaySound(\"\", NULL, 0x3)"), 0u) << calls[1];
}

// One entry in after means one key press, and the volume carries on from entry to entry without
// being set again.
struct VolumeCase {
  const char* name;
  DWORD start;
  bool up;
  std::vector<DWORD> after;  // the word after each call
};

TEST_F(SoundTest, VolumeStepsFollowTheLeftChannelAndStopShortOfTheEnds) {
  std::vector<DWORD> fromSilence;
  // 0xFFFF is 15 × 0x1111, so fifteen steps reach the top exactly. Multiplying by 0x10001 copies
  // the level into both halves.
  for (DWORD level = 0x1111; level <= 0xFFFF; level += 0x1111) fromSilence.push_back(level * 0x10001);
  fromSilence.push_back(0xFFFFFFFF);  // a sixteenth step changes nothing
  // A step that would pass an end is dropped, not shortened: 0xEEEF + 0x1111 is 0x10000, so
  // nothing is written and the right channel keeps its own value. When a step is made, the left
  // result goes to both channels: 0x2000 + 0x1111 = 0x3111 gives 0x31113111.
  const VolumeCase cases[] = {
      {"fifteen steps up from silence", 0x00000000, true, fromSilence},
      {"down from full", 0xFFFFFFFF, false, {0xEEEEEEEE}},
      {"down from the lowest step", 0x11111111, false, {0x00000000, 0x00000000}},
      {"left just above the last step up", 0x1234EEEF, true, {0x1234EEEF}},
      {"left just below one step down", 0x9999'1110, false, {0x99991110}},
      {"channels differ", 0x80002000, true, {0x31113111}},
      {"off the grid up",
       0x80008000,
       true,
       {0x91119111, 0xA222A222, 0xB333B333, 0xC444C444, 0xD555D555, 0xE666E666, 0xF777F777, 0xF777F777}},
      {"off the grid down",
       0x80008000,
       false,
       {0x6EEF6EEF, 0x5DDE5DDE, 0x4CCD4CCD, 0x3BBC3BBC, 0x2AAB2AAB, 0x199A199A, 0x08890889, 0x08890889}},
  };
  for (const VolumeCase& c : cases) {
    SCOPED_TRACE(c.name);
    setVolume(c.start);
    for (size_t i = 0; i < c.after.size(); ++i) {
      c.up ? IncreaseVolume() : DecreaseVolume();
      EXPECT_EQ(volume(), c.after[i]) << "call " << i + 1 << std::hex << " got 0x" << volume();
    }
  }
}

// The setting is checked on each key press, independently of the step: 0 turns into 1 even at
// either end, where no volume is written, while a value of 3 is left alone.
TEST_F(SoundTest, RingSettingZeroBecomesOneWhetherOrNotTheVolumeMoved) {
  struct Case {
    const char* name;
    DWORD before;
    DWORD volume;
    bool up;
    int64_t after;
  } cases[] = {
      {"up, moved", 0, 0x11111111, true, 1},         {"up, at the top", 0, 0xFFFFFFFF, true, 1},
      {"down, moved", 0, 0x22222222, false, 1},      {"down, at the bottom", 0, 0, false, 1},
      {"other values stay", 3, 0x11111111, true, 3}, {"other values stay down", 3, 0, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, kRingKey, L"InitVol", c.before), S_OK);
    setVolume(c.volume);
    c.up ? IncreaseVolume() : DecreaseVolume();
    EXPECT_EQ(initVol(), c.after);
  }
}

// A missing value is not the same as 0: both presses look it up, find nothing and must not create
// it.
TEST_F(SoundTest, MissingRingSettingIsLeftMissing) {
  ASSERT_EQ(initVol(), -1);
  device::testing::startTrace();
  IncreaseVolume();
  DecreaseVolume();
  EXPECT_EQ(traceCalls("RegistryGetDWORD(").size(), 2u);
  EXPECT_TRUE(traceCalls("RegistrySetDWORD(").empty());
  EXPECT_EQ(initVol(), -1);
}

TEST_F(SoundTest, UnreadableVolumeChangesNothingButTheRingSettingIsStillLookedAfter) {
  setVolume(0x22222222);
  ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, kRingKey, L"InitVol", 0), S_OK);
  device::testing::startTrace();
  // With no level to start from, no step can be worked out, so the volume is left alone. The ring
  // setting is handled separately and still goes from 0 to 1.
  device::testing::failNext("waveOutGetVolume", MMSYSERR_ERROR);
  IncreaseVolume();
  EXPECT_TRUE(traceCalls("waveOutSetVolume(").empty());
  EXPECT_EQ(volume(), 0x22222222u);
  EXPECT_EQ(initVol(), 1);
}

TEST_F(SoundTest, VolumeWritesBothChannelsToDeviceZeroOnce) {
  // The left channel sits exactly one step above 0, so this step is made in full and ends at
  // silence.
  setVolume(0x00001111);
  device::testing::startTrace();
  DecreaseVolume();
  const auto calls = traceCalls("waveOutSetVolume(");
  // One call carries both channels in its word; there is no separate write for each.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(volume(), 0u);
}

TEST_F(SoundTest, LedOnThenOffWithTheSettingsRequest) {
  device::testing::startTrace();
  startLed(1);
  EXPECT_TRUE(device::testing::ledOn(1));
  stopLed(1);
  EXPECT_FALSE(device::testing::ledOn(1));
  const auto calls = traceCalls("NLedSetDevice(");
  ASSERT_EQ(calls.size(), 2u);
  // The leading 2 is the settings request, NLED_SETTINGS_INFO_ID. OffOnBlink is 1 for on and 0 for
  // off, and blinking is not used.
  EXPECT_NE(calls[0].find("NLedSetDevice(2, LedNum=1, OffOnBlink=1)"), std::string::npos) << calls[0];
  EXPECT_NE(calls[1].find("NLedSetDevice(2, LedNum=1, OffOnBlink=0)"), std::string::npos) << calls[1];
}

// A number too high and a negative one are both tried. Neither may fall back to an existing LED,
// so 0 and 1 must stay dark.
TEST_F(SoundTest, LedTheDeviceLacksChangesNothing) {
  startLed(7);
  startLed(-1);
  EXPECT_FALSE(device::testing::ledOn(0));
  EXPECT_FALSE(device::testing::ledOn(1));
}

}  // namespace
