// One decoded stream of a file: it keeps only a bounded stretch decoded ahead
// of the mixer, however much is asked for, and still delivers the whole file;
// pulled before it is ready, it keeps its place against the output.
#include <gtest/gtest.h>

#include <algorithm>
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

TEST(AudioStream, DecodesABoundedStretchAheadAndDeliversTheWholeFile) {
  const std::string file = std::string(BEATWICK_FIXTURES) + "/audio/tone_3s.aac";
  std::vector<int> streams;
  ASSERT_EQ(AudioStream::probe(file, streams), S_OK);
  ASSERT_EQ(streams.size(), 1u);
  std::unique_ptr<AudioStream> stream = AudioStream::open(file, streams[0]);
  ASSERT_NE(stream, nullptr);

  const size_t wholeFile = 3 * kSampleRate;
  const size_t bound = wholeFile / 4;  // well under a second ahead
  std::vector<int32_t> mix(4096 * 2);
  size_t delivered = 0, mostAhead = 0;
  for (int round = 0; round < 1000 && !stream->finished(); ++round) {
    stream->fill(wholeFile * 10);  // asks for far more than the file
    mostAhead = std::max(mostAhead, stream->buffered());
    std::fill(mix.begin(), mix.end(), 0);
    delivered += stream->mixInto(mix.data(), 4096);
  }
  EXPECT_TRUE(stream->finished());
  EXPECT_LE(mostAhead, bound);
  EXPECT_GT(mostAhead, 0u);
  EXPECT_NEAR(double(delivered), double(wholeFile), 2048.0);
  EXPECT_EQ(stream->consumedFrames(), delivered);
}

// A sound device may pull the moment a stream is opened, while its resampler
// is still being built (for 384 kHz and 8 channels, milliseconds): the frames
// it asks meanwhile count as played and are left out, so the file's first
// sound still comes out exactly where it lies in the file.
TEST(AudioStream, PulledBeforeItIsReadyItKeepsItsPlaceAgainstTheOutput) {
  constexpr int kRate = 384'000, kChannels = 8, kSilentMs = 300;
  std::vector<int16_t> samples;
  for (int i = 0; i < kRate * (kSilentMs + 100) / 1000; ++i) {
    const bool tone = i >= kRate * kSilentMs / 1000;
    const auto value = int16_t(tone ? 8000 * std::sin(i * 2 * M_PI * 440 / kRate) : 0);
    samples.insert(samples.end(), kChannels, value);
  }
  const std::string file = test_support::writeFile(test_support::processFolder().path(), "late-start.wav",
                                                   test_support::waveFile(samples, kRate, kChannels));
  std::vector<int> streams;
  ASSERT_EQ(AudioStream::probe(file, streams), S_OK);
  std::unique_ptr<AudioStream> stream = AudioStream::open(file, streams[0]);
  ASSERT_NE(stream, nullptr);

  constexpr size_t kPull = 1024;
  std::vector<int32_t> mix(kPull * 2);
  size_t pulled = 0, firstSound = 0;
  for (int round = 0; round < 100 && firstSound == 0; ++round) {
    std::fill(mix.begin(), mix.end(), 0);
    stream->mixInto(mix.data(), kPull);  // before the first fill: at once, as a sound device may
    for (size_t i = 0; i < kPull && firstSound == 0; ++i)
      if (std::abs(mix[i * 2]) > 1000) firstSound = pulled + i;
    pulled += kPull;
    stream->fill(4 * kPull);
  }
  EXPECT_NEAR(double(firstSound), kSampleRate * kSilentMs / 1000.0, kSampleRate / 1000.0);
  EXPECT_EQ(stream->consumedFrames(), pulled);
}

}  // namespace
