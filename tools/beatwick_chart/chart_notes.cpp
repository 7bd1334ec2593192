// Notes, lanes and letters of a read chart, shared by the subcommands.
#include "chart_notes.h"

#include <cerrno>
#include <cstdio>

// A chord sets two bits, so callers can find a shared lane with & and join notes with |.
// letterForLanes goes the other way, from bits to letter.
unsigned lanesOf(NoteKind kind) {
  switch (kind) {
    case NoteKind::Left:
      return kLeftLane;
    case NoteKind::Middle:
      return kMiddleLane;
    case NoteKind::Right:
      return kRightLane;
    case NoteKind::LeftChord:
      return kLeftLane | kMiddleLane;
    case NoteKind::RightChord:
      return kMiddleLane | kRightLane;
    case NoteKind::OuterChord:
      return kLeftLane | kRightLane;
    case NoteKind::None:
      break;
  }
  return 0;
}

std::string laneNames(unsigned lanes) {
  std::string names;
  // The order here fixes the order in the text: 5 reads "left and right".
  for (auto [lane, name] : {std::pair{kLeftLane, "left"}, {kMiddleLane, "middle"}, {kRightLane, "right"}}) {
    if ((lanes & lane) == 0) continue;
    if (!names.empty()) names += " and ";
    names += name;
  }
  return names;
}

// Only one or two lanes have a letter; no lanes, or all three together, give 0.
unsigned char letterForLanes(unsigned lanes) {
  switch (lanes) {
    case kLeftLane:
      return 'L';
    case kMiddleLane:
      return 'M';
    case kRightLane:
      return 'R';
    case kLeftLane | kMiddleLane:
      return '<';
    case kMiddleLane | kRightLane:
      return '>';
    case kLeftLane | kRightLane:
      return 'v';
    default:
      return 0;
  }
}

bool isChord(NoteKind kind) {
  return kind == NoteKind::LeftChord || kind == NoteKind::RightChord || kind == NoteKind::OuterChord;
}

// Events whose letter is no note are left out. The order is that of the file, which need not be
// that of the ticks.
std::vector<ChartNote> notesOf(const ChartReadResult& chart) {
  std::vector<ChartNote> notes;
  for (const ChartEvent& event : chart.events) {
    const NoteKind kind = noteKindFor(event.letter);
    if (kind != NoteKind::None) notes.push_back({kind, event.tick, event.letterAt, event.letter});
  }
  return notes;
}

int readChartFile(const char* path, ChartReadResult& chart) {
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return errno;
  // Cleared so that an old errno is not taken for this read's failure; EIO stands in when the
  // stream failed without setting one, so a failure never returns 0.
  errno = 0;
  chart = readChart(file);
  // Worked out before fclose, which ends the stream's error flag and may change errno.
  const int error = std::ferror(file) != 0 ? (errno != 0 ? errno : EIO) : 0;
  std::fclose(file);
  return error;
}

std::string quotedLetter(unsigned char letter) {
  char text[8];
  // The quote and the backslash go out as hex too, so a quote reads '\x27' and the quoting stays
  // clear.
  if (letter >= 0x20 && letter < 0x7f && letter != '\'' && letter != '\\') {
    std::snprintf(text, sizeof text, "'%c'", letter);
  } else {
    std::snprintf(text, sizeof text, "'\\x%02x'", letter);
  }
  return text;
}

std::string countOf(int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}
