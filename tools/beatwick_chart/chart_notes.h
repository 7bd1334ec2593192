// The notes of a chart as the tools see them: each note's kind, lanes, tick
// and place in the file, taken from the game's own reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chart.h"

// A note is in the middle of its hit zone this long after its tick.
constexpr int32_t kHitCentreMs = 261;
// A player wants to see the first note come for at least a second: notes
// before this tick are mid-zone less than a second into the music, already
// partway down their lane when the track starts.
constexpr int32_t kEarliestTick = 1000 - kHitCentreMs;

enum Lane : unsigned { kLeftLane = 1, kMiddleLane = 2, kRightLane = 4 };

// The lanes a note of this kind covers, as Lane bits (0 for no note).
unsigned lanesOf(NoteKind kind);
// "left", "middle", "right", "left and middle" ...
std::string laneNames(unsigned lanes);
// The letter that writes a note over these lanes, or 0 when none does.
unsigned char letterForLanes(unsigned lanes);
bool isChord(NoteKind kind);

struct ChartNote {
  NoteKind kind;
  int32_t tick;
  ChartPlace at;  // the letter's place
  unsigned char letter;
};

// The events that make notes, in file order.
std::vector<ChartNote> notesOf(const ChartReadResult& chart);

// Reads a chart file with the game's reader. Returns 0, or the errno of an
// open or a read that failed.
int readChartFile(const char* path, ChartReadResult& chart);

// "1 note", "3 notes".
std::string countOf(int64_t count, const char* one, const char* many);

// A byte as a chart letter in diagnostics: 'L', or '\x0d' when unprintable.
std::string quotedLetter(unsigned char letter);
