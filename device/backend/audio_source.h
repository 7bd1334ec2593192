// The device mixer, as a sound backend sees it.
#pragma once

#include <cstdint>

namespace device {

// render() fills `frames` stereo frames of 16-bit samples at 44.1 kHz; it may
// be called on the sound device's own thread and never allocates.
class AudioSource {
 public:
  virtual void render(int16_t* interleaved, int frames) = 0;

 protected:
  ~AudioSource() = default;
};

}  // namespace device
