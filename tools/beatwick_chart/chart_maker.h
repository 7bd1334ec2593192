// Turning what aubio heard into a chart: notes on the onsets that fall on
// the beat grid, as dense as the level asks, lanes from each onset's
// brightness, chords on strong downbeats.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis.h"

enum class Level { Easy, Normal, Hard };

struct MadeNote {
  int32_t tick;
  unsigned char letter;
};

std::vector<MadeNote> makeNotes(const Analysis& analysis, double songSeconds, Level level, uint32_t seed);

// The chart file's text: a header naming the song, level, seed and tempo,
// then one event a line with absolute times.
std::string chartText(const std::vector<MadeNote>& notes, const Analysis& analysis, double songSeconds,
                      const std::string& songName, const char* levelName, uint32_t seed);
