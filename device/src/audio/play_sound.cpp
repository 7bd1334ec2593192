// PlaySound: the one simple sound of the device, mixed beside the media
// graph. A new sound replaces the one that plays.
#include <device/audio.h>

#include <memory>
#include <string>
#include <vector>

#include <device/files.h>

#include "audio/audio_stream.h"
#include "audio/mixer.h"
#include "audio/output.h"
#include "core/api_call.h"
#include "core/device_state.h"
#include "files/file_layers.h"

namespace {

std::unique_ptr<device::audio::AudioStream> gSound;

void stopSound() {
  if (!gSound) return;
  device::audio::Mixer::instance().remove(gSound.get());
  gSound.reset();
}

BOOL start(LPCWSTR name) {
  // A sound that has played to its end leaves the mixer, so an idle device mixes nothing.
  static const int kCleanup = device::audio::addTickHook([] {
    if (gSound && gSound->finished()) stopSound();
  });
  (void)kCleanup;
  stopSound();
  if (!name) return TRUE;
  std::string path = device::files::hostFile(name, device::files::Access::Read);
  std::vector<int> streams;
  if (FAILED(device::audio::AudioStream::probe(path, streams))) return FALSE;
  auto sound = device::audio::AudioStream::open(path, streams.front());
  if (!sound || !device::audio::Mixer::instance().add(sound.get())) return FALSE;
  sound->setActive(true);
  gSound = std::move(sound);
  return TRUE;
}

}  // namespace

void device::stopSimpleSound() {
  stopSound();
}

BOOL PlaySound(LPCWSTR name, HMODULE module, DWORD flags) {
  return device::api::call(
      "PlaySound", device::boolText,
      [&] {
        device::audio::ensureOutput();
        return start(name);
      },
      [&] { return device::args(device::quoted(name), device::handleText(module), device::hex(flags)); });
}
