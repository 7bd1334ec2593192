// A stream pulled many times before it is ready, and streams dropped while
// they are still being prepared.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/audio_stream.h"
#include "support/temp_folder.h"
#include "support/text_file.h"
#include "support/wave_file.h"

namespace {

using device::audio::AudioStream;
using device::audio::kSampleRate;

constexpr int kRate = 384'000, kChannels = 8, kSilentMs = 300;

// Silence, then a tone: a file whose resampler takes milliseconds to build.
std::string lateTone() {
  std::vector<int16_t> samples;
  for (int i = 0; i < kRate * (kSilentMs + 100) / 1000; ++i) {
    const bool tone = i >= kRate * kSilentMs / 1000;
    const auto value = int16_t(tone ? 8000 * std::sin(i * 2 * M_PI * 440 / kRate) : 0);
    samples.insert(samples.end(), kChannels, value);
  }
  return test_support::writeFile(test_support::processFolder().path(), "late-tone.wav",
                                 test_support::waveFile(samples, kRate, kChannels));
}

// However many pulls come before the first fill, more than the stream
// prepares ahead among them, every frame asked counts as played and the
// tone comes out where it lies in the file.
TEST(StreamPreparation, PullsBeforeTheFirstFillAllKeepTheirPlace) {
  const std::string file = lateTone();
  constexpr size_t kPull = 1024;
  for (int early : {1, 6, 9}) {
    SCOPED_TRACE(std::to_string(early) + " pulls before the first fill");
    std::vector<int> streams;
    ASSERT_EQ(AudioStream::probe(file, streams), S_OK);
    std::unique_ptr<AudioStream> stream = AudioStream::open(file, streams[0]);
    ASSERT_NE(stream, nullptr);
    std::vector<int32_t> mix(kPull * 2);
    size_t pulled = 0, firstSound = 0;
    for (int round = 0; round < 200 && firstSound == 0; ++round) {
      std::fill(mix.begin(), mix.end(), 0);
      stream->mixInto(mix.data(), kPull);
      for (size_t i = 0; i < kPull && firstSound == 0; ++i)
        if (std::abs(mix[i * 2]) > 1000) firstSound = pulled + i;
      pulled += kPull;
      if (round + 1 >= early) stream->fill(4 * kPull);
    }
    EXPECT_NEAR(double(firstSound), kSampleRate * kSilentMs / 1000.0, kSampleRate / 1000.0);
    EXPECT_EQ(stream->consumedFrames(), pulled);
  }
}

// Dropped at once, after a pull, or after a fill: the preparing thread is
// stopped and joined, whatever it had reached.
TEST(StreamPreparation, AStreamDroppedWhilePreparingEndsCleanly) {
  const std::string file = lateTone();
  std::vector<int32_t> mix(512 * 2);
  for (int round = 0; round < 30; ++round) {
    std::vector<int> streams;
    ASSERT_EQ(AudioStream::probe(file, streams), S_OK);
    std::unique_ptr<AudioStream> stream = AudioStream::open(file, streams[0]);
    ASSERT_NE(stream, nullptr);
    if (round % 3 >= 1) stream->mixInto(mix.data(), 512);
    if (round % 3 == 2) stream->fill(512);
  }
}

}  // namespace
