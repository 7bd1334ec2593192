// One decoded stream of a file: it keeps only a bounded stretch decoded ahead
// of the mixer, however much is asked for, and still delivers the whole file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/audio_stream.h"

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

}  // namespace
