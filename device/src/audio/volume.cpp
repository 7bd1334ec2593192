// waveOutGetVolume and waveOutSetVolume: the volume word of device 0, kept
// in "volume.txt" in the device home and applied by the mixer.
#include <device/audio.h>

#include <cstdio>
#include <string>

#include "audio/mixer.h"
#include "audio/output.h"
#include "audio/volume.h"
#include "core/trace.h"
#include "system/state_file.h"

namespace {

constexpr const char* kFileName = "volume.txt";
constexpr uint32_t kFullVolume = 0xFFFFFFFFu;

MMRESULT finish(const char* function, const std::string& args, MMRESULT result) {
  if (device::tracing()) device::traceCall(function, args, std::to_string(result));
  return result;
}

}  // namespace

namespace device::audio {

uint32_t loadVolume() {
  std::string text;
  unsigned long word = kFullVolume;
  char end = 0;
  if (!system::readWholeFile(system::stateFilePath(kFileName), text) ||
      std::sscanf(text.c_str(), "%lx%c", &word, &end) < 1 || word > 0xFFFFFFFFul)
    word = kFullVolume;
  Mixer::instance().setVolume(uint32_t(word));
  return uint32_t(word);
}

}  // namespace device::audio

MMRESULT waveOutGetVolume(HWAVEOUT device, DWORD* volume) {
  std::string args = device::tracing() ? std::to_string(reinterpret_cast<uintptr_t>(device)) : "";
  if (auto f = device::fault("waveOutGetVolume")) return finish("waveOutGetVolume", args, MMRESULT(*f));
  if (device) return finish("waveOutGetVolume", args, MMSYSERR_BADDEVICEID);
  if (!volume) return finish("waveOutGetVolume", args, MMSYSERR_INVALPARAM);
  device::audio::ensureOutput();
  *volume = device::audio::loadVolume();  // the stored word is the device's state
  if (device::tracing()) args += ", " + device::hex(*volume);
  return finish("waveOutGetVolume", args, MMSYSERR_NOERROR);
}

MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume) {
  std::string args = device::tracing()
                         ? std::to_string(reinterpret_cast<uintptr_t>(device)) + ", " + device::hex(volume)
                         : "";
  if (auto f = device::fault("waveOutSetVolume")) return finish("waveOutSetVolume", args, MMRESULT(*f));
  if (device) return finish("waveOutSetVolume", args, MMSYSERR_BADDEVICEID);
  device::audio::ensureOutput();
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X\n", unsigned(volume));
  if (!device::system::writeStateFile(device::system::stateFilePath(kFileName), text))
    return finish("waveOutSetVolume", args, MMSYSERR_ERROR);
  device::audio::Mixer::instance().setVolume(volume);
  return finish("waveOutSetVolume", args, MMSYSERR_NOERROR);
}
