// Any bytes as a music file, through the whole of the device's audio stream:
// probe, open every playable stream (at most four), then decode and mix a
// second and a half of it as the sound device would pull it. The stream's
// own bounds must keep every input fast and small.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <device/testing.h>

#include "audio/audio_stream.h"
#include "audio/mixer.h"

namespace {

using device::audio::AudioStream;
using device::audio::Mixer;

constexpr size_t kMostStreams = 4;
constexpr int kPullFrames = 1024;
constexpr int kPulls = 64;

const std::string& musicFile() {
  static device::testing::Session session;
  static const std::string path = session.home() + "/music";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = musicFile();
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  std::vector<int> streams;
  if (AudioStream::probe(path, streams) < 0) return 0;
  if (streams.empty()) __builtin_trap();  // success promises a stream
  Mixer& mixer = Mixer::instance();
  std::vector<std::unique_ptr<AudioStream>> playing;
  for (size_t i = 0; i < streams.size() && i < kMostStreams; ++i) {
    std::unique_ptr<AudioStream> stream = AudioStream::open(path, streams[i]);
    if (!stream || !mixer.add(stream.get())) continue;
    stream->setActive(true);
    playing.push_back(std::move(stream));
  }
  std::vector<int16_t> out(size_t(kPullFrames) * 2);
  for (int pull = 0; pull < kPulls && mixer.anyActive(); ++pull) {
    mixer.fillAll(kPullFrames);
    mixer.render(out.data(), kPullFrames);
  }
  for (auto& stream : playing) mixer.remove(stream.get());
  return 0;
}
