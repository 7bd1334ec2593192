// Any bytes as the device's volume file: reading it answers with some word,
// and a word written is read back.
#include <device/audio.h>

#include "state_fuzz.h"
#include "system/state_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::deviceHome();
  fuzz::writeFile(device::system::stateFilePath("volume.txt"), data, size);
  DWORD volume = 0;
  if (waveOutGetVolume(nullptr, &volume) != MMSYSERR_NOERROR) __builtin_trap();
  const DWORD written = fuzz::digest(data, size);
  if (waveOutSetVolume(nullptr, written) != MMSYSERR_NOERROR) __builtin_trap();
  if (waveOutGetVolume(nullptr, &volume) != MMSYSERR_NOERROR || volume != written) __builtin_trap();
  return 0;
}
