// Track charts: reading a chart file into its events, and the letters that
// make notes. Needs only the C library, so chart tools reuse it without a Game.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// What a chart letter puts on the playfield.
enum class NoteKind {
  None,        // any other letter: the event only moves the time
  Middle,      // "M"
  Left,        // "L"
  Right,       // "R"
  LeftChord,   // "<": left and middle
  RightChord,  // ">": middle and right
  OuterChord,  // "v": left and right
};

NoteKind noteKindFor(unsigned char letter);

struct ChartEvent {
  unsigned char letter;  // as written, case kept; may be a blank or any byte
  int32_t tick;          // ms of track time
};

struct ChartReadResult {
  // Every event read before the end or the error, in file order, also those
  // whose letter makes no note.
  std::vector<ChartEvent> events;
  // An absolute time not after the previous event's, or a time that is not a
  // number; the reading stopped there.
  bool orderError = false;
  int32_t errorTick = 0;  // the offending time; for a time that is not a number, the previous time
};

// Reads a chart from the current position to the end of the file (or to the
// ordering error). The file holds 8-bit text; LF and CR LF line ends both
// work. A null file reads as an empty chart.
//
// Times beyond 32 bits saturate: a number outside the signed 32-bit range
// reads as its nearest bound, and a relative time whose sum leaves the range
// gives the bound. The file is left open.
ChartReadResult readChart(std::FILE* file);
