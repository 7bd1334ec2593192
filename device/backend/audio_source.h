// The device mixer, as a sound backend sees it.
#pragma once

#include <cstdint>

namespace device {

// render() fills `frames` stereo frames of 16-bit samples at 44.1 kHz; it may
// be called on the sound device's own thread and never allocates.
class AudioSource {
 public:
  virtual void render(int16_t* interleaved, int frames) = 0;
  // The sound device's thread, before each render(): while there is nothing
  // to play it may wait, at most `maxMs`, for something to, instead of
  // waking every buffer to hand out silence. It waits no more while waits
  // are held (the device is closing).
  virtual void waitForSound(int /*maxMs*/) {}
  virtual void holdWaits(bool /*held*/) {}

 protected:
  ~AudioSource() = default;
};

}  // namespace device
