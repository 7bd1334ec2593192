// 16-bit PCM WAV files that tests and benchmarks write for the device to play.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// The bytes of a WAV file holding `samples` (interleaved, `channels` a frame).
inline std::string waveFile(const std::vector<int16_t>& samples, uint32_t rate = 44100,
                            uint16_t channels = 2) {
  auto le = [](std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
  };
  const auto dataBytes = uint32_t(samples.size() * 2);
  std::string wave = "RIFF";
  le(wave, 36 + dataBytes, 4);
  wave += "WAVEfmt ";
  le(wave, 16, 4);
  le(wave, 1, 2);  // PCM
  le(wave, channels, 2);
  le(wave, rate, 4);
  le(wave, uint32_t(uint64_t(rate) * channels * 2), 4);  // any rate a test claims
  le(wave, channels * 2u, 2);
  le(wave, 16, 2);
  wave += "data";
  le(wave, dataBytes, 4);
  for (int16_t sample : samples) le(wave, uint16_t(sample), 2);
  return wave;
}

}  // namespace test_support
