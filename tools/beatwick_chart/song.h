// A song as the chart tools hold it: 44.1 kHz stereo samples, decoded from
// any file FFmpeg reads, and encoded again as AAC in ADTS for the game.
#pragma once

#include <string>
#include <vector>

constexpr int kSongRate = 44100;

struct Song {
  std::vector<float> stereo;  // interleaved left, right, in [-1, 1]

  size_t frames() const { return stereo.size() / 2; }
  double seconds() const { return static_cast<double>(frames()) / kSongRate; }
  // Left and right averaged, for analysis.
  std::vector<float> mono() const;
};

// Decodes the first audio stream of path. Returns an empty string, or what
// went wrong.
std::string decodeSong(const char* path, Song& song);

// Writes the song as AAC (FFmpeg's own encoder) in ADTS. Returns an empty
// string, or what went wrong.
std::string encodeAac(const Song& song, const char* path);
