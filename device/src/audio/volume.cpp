// waveOutGetVolume and waveOutSetVolume: the volume word of device 0, kept
// in "volume.txt" in the device home and applied by the mixer.
#include <device/audio.h>

#include <cstdio>
#include <string>

#include "audio/mixer.h"
#include "audio/output.h"
#include "audio/volume.h"
#include "core/api_call.h"
#include "system/state_file.h"

namespace {

// Reads and sets the output volume of device 0. Both calls check their arguments and ensure the
// output before touching the stored word. A set writes the word to the state file and then hands
// it to the mixer; a get reads the file again and gives the mixer the same word.
constexpr const char* kFileName = "volume.txt";
constexpr uint32_t kFullVolume = 0xFFFFFFFFu;

std::string deviceText(HWAVEOUT device) {
  return device::decimal(static_cast<int64_t>(reinterpret_cast<uintptr_t>(device)));
}

MMRESULT getVolume(HWAVEOUT device, DWORD* volume) {
  if (device) return MMSYSERR_BADDEVICEID;
  if (!volume) return MMSYSERR_INVALPARAM;
  device::audio::ensureOutput();
  *volume = device::audio::loadVolume();  // the stored word is the device's state
  return MMSYSERR_NOERROR;
}

MMRESULT setVolume(HWAVEOUT device, DWORD volume) {
  if (device) return MMSYSERR_BADDEVICEID;
  device::audio::ensureOutput();
  char text[16];
  // Prefix, eight digits, newline and terminator take 12 bytes, so any 32-bit word fits.
  std::snprintf(text, sizeof text, "0x%08X\n", unsigned(volume));
  // Stored before applied: when the write fails, the mixer keeps its present volume.
  if (!device::system::writeState(kFileName, text)) return MMSYSERR_ERROR;
  device::audio::Mixer::instance().setVolume(volume);
  return MMSYSERR_NOERROR;
}

}  // namespace

namespace device::audio {

uint32_t loadVolume() {
  std::string text;
  unsigned long word = kFullVolume;
  char end = 0;
  // An unreadable file, text without a hex number, or a number wider than 32 bits falls back to
  // full volume; "0x80008000" gives 0x80008000.
  if (system::readState(kFileName, text) != files::Read::Ok ||
      std::sscanf(text.c_str(), "%lx%c", &word, &end) < 1 || word > 0xFFFFFFFFul)
    word = kFullVolume;
  Mixer::instance().setVolume(uint32_t(word));
  return uint32_t(word);
}

}  // namespace device::audio

MMRESULT waveOutGetVolume(HWAVEOUT device, DWORD* volume) {
  // Stays false on an error or an injected fault, so the trace text does not dereference a null or
  // unfilled pointer.
  bool read = false;
  return device::api::call(
      "waveOutGetVolume", device::decimal,
      [&] {
        MMRESULT result = getVolume(device, volume);
        read = result == MMSYSERR_NOERROR;
        return result;
      },
      [&] { return read ? device::args(deviceText(device), device::hex(*volume)) : deviceText(device); });
}

MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume) {
  return device::api::call(
      "waveOutSetVolume", device::decimal, [&] { return setVolume(device, volume); },
      [&] { return device::args(deviceText(device), device::hex(volume)); });
}
