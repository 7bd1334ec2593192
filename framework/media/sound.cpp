// Sound: a sound file played with the device's simple asynchronous playback,
// beside the music graph.
#include <device/audio.h>
#include <kelvara.h>

#include "media/path_copy.h"

Sound::Sound(const wchar_t* file) {
  copyPath(path, file);
}

Sound::~Sound() {}

void Sound::play() {
  // The name is read as the device reads it (no file-or-alias flag); an
  // unplayable file stays silent rather than sounding a default.
  PlaySound(path, nullptr, SND_ASYNC | SND_NODEFAULT);
}
