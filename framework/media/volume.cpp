// The volume keys' steps: the wave-out level moved by one fifteenth of the
// range, taken from the left channel and written to both, and the ring
// setting looked after on every step.
#include <device/audio.h>
#include <device/registry.h>
#include <kelvara.h>

namespace {

constexpr DWORD kVolumeStep = 0x1111;
constexpr DWORD kHighestBeforeStep = 0xEEEE;

void lookAfterRingSetting() {
  const wchar_t* const key = L"ControlPanel\\SoundCategories\\Ring";
  DWORD value = 0;
  // A missing value is left missing; only a 0 that was read becomes 1.
  if (FAILED(RegistryGetDWORD(HKEY_CURRENT_USER, key, L"InitVol", &value))) return;
  if (value == 0) RegistrySetDWORD(HKEY_CURRENT_USER, key, L"InitVol", 1);
}

// Moves the level one step up or down; the steps stop short of the ends
// rather than clip, so a level off the grid stays off it.
void stepVolume(bool up) {
  DWORD word = 0;
  if (waveOutGetVolume(nullptr, &word) == MMSYSERR_NOERROR) {
    const DWORD left = word & 0xFFFF;
    const bool moves = up ? left <= kHighestBeforeStep : left >= kVolumeStep;
    const DWORD level = up ? left + kVolumeStep : left - kVolumeStep;
    if (moves) waveOutSetVolume(nullptr, level | (level << 16));
  }
  lookAfterRingSetting();
}

}  // namespace

void IncreaseVolume() {
  stepVolume(true);
}

void DecreaseVolume() {
  stepVolume(false);
}
