// Track charts: reading a chart file into its events, and the letters that
// make notes. Needs only the C library, so chart tools reuse it without a Game.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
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

// The longest comment one read takes; text after it is read as chart text.
constexpr int kChartCommentReadLength = 259;

// Where a character stands in the chart file: lines and columns count from
// 1, a column counts bytes (a tab is one), and a CR LF line end stands at
// its CR.
struct ChartPlace {
  int32_t line = 1;
  int32_t column = 1;
};

struct ChartEvent {
  unsigned char letter = 0;  // as written, case kept; may be a blank or any byte
  int32_t tick = 0;          // ms of track time
  ChartPlace letterAt;
  ChartPlace timeAt;      // the time's first character ("+" for a relative one)
  bool relative = false;  // written with "+": an offset from the previous time
  int32_t written = 0;    // the number as written (saturated), offset or absolute time
};

struct ChartReadResult {
  // Every event read before the end or the error, in file order, also those
  // whose letter makes no note.
  std::vector<ChartEvent> events;
  // An absolute time not after the previous event's, or a time that is not a
  // number; the reading stopped there.
  bool orderError = false;
  int32_t errorTick = 0;  // the offending time; for a time that is not a number, the previous time
  // The rest is for chart tools; the game reads none of it.
  bool errorNotANumber = false;
  ChartEvent failed;  // on an error: the event whose time broke the order (letter and places)
  // A letter at the end of the file with no time after it, which is dropped.
  std::optional<ChartEvent> dropped;
  // Where reading went on as chart text inside a comment longer than one read.
  std::vector<ChartPlace> commentCuts;
};

// Reads a chart from the current position to the end of the file (or to the
// ordering error). The file holds 8-bit text; LF and CR LF line ends both
// work. A null file reads as an empty chart. Places count from where the
// reading starts.
//
// Times beyond 32 bits saturate: a number outside the signed 32-bit range
// reads as its nearest bound, and a relative time whose sum leaves the range
// gives the bound. The file is left open.
//
// `progress`, when given, is called every few thousand items read, so that a
// long read can show how far it has come.
ChartReadResult readChart(std::FILE* file, const std::function<void()>& progress = {});
