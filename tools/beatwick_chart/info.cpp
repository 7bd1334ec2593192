// beatwick-chart info: what a chart holds — its notes by kind, its length,
// its densest ten seconds and, given the music, the tempo.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "analysis.h"
#include "chart_notes.h"
#include "check.h"
#include "options.h"
#include "song.h"
#include "subcommands.h"

namespace {

// Prints a summary of one chart: its notes by kind, its length, its densest stretch and, with
// music, the tempo. runInfo reads the chart, shows the errors first if the reader stopped at one,
// and then reports on the notes it did get. Note times are shifted by kHitCentreMs before they
// reach clock and printDensity, so printed times are moments in the music.
constexpr int64_t kWindowMs = 10000;

// Cuts down to tenths: 83,456 ms is 834 tenths and prints as 1:23.4. The sign is printed apart,
// because a negative value would otherwise put a minus into each of the three parts.
std::string clock(int64_t ms) {
  char text[32];
  const int64_t tenths = (ms < 0 ? -ms : ms) / 100;
  std::snprintf(text, sizeof text, "%s%" PRId64 ":%02" PRId64 ".%" PRId64, ms < 0 ? "-" : "", tenths / 600,
                tenths / 10 % 60, tenths % 10);
  return text;
}

void printCounts(const char* file, const std::vector<ChartNote>& notes) {
  const std::pair<NoteKind, const char*> kinds[] = {{NoteKind::Left, "L"},       {NoteKind::Middle, "M"},
                                                    {NoteKind::Right, "R"},      {NoteKind::LeftChord, "<"},
                                                    {NoteKind::RightChord, ">"}, {NoteKind::OuterChord, "v"}};
  std::printf("%s: %s:", file, countOf(static_cast<int64_t>(notes.size()), "note", "notes").c_str());
  int chords = 0;
  const char* separator = " ";
  for (auto [kind, letter] : kinds) {
    // The init-capture copies kind because C++17 does not let a lambda capture a structured
    // binding directly.
    const auto count = std::count_if(notes.begin(), notes.end(),
                                     [&, kind = kind](const ChartNote& n) { return n.kind == kind; });
    std::printf("%s%td %s", separator, count, letter);
    separator = ", ";
    if (isChord(kind)) chords += static_cast<int>(count);
  }
  std::printf(" (%s)\n", countOf(chords, "chord", "chords").c_str());
}

// The most notes within any ten seconds, and where that stretch starts.
void printDensity(std::vector<int64_t> moments) {
  std::sort(moments.begin(), moments.end());
  size_t best = 0;
  // front() needs at least one moment; runInfo calls this only when the chart has notes.
  int64_t from = moments.front();
  // A sliding window: last never moves back, so after the sort one pass is enough. With moments 0,
  // 4000, 9999 and 10000, the window from 0 holds three, as its end is exclusive. The one from
  // 4000 also holds three, but the strict comparison keeps the earlier start.
  for (size_t first = 0, last = 0; first < moments.size(); ++first) {
    while (last < moments.size() && moments[last] < moments[first] + kWindowMs) ++last;
    if (last - first > best) {
      best = last - first;
      from = moments[first];
    }
  }
  std::printf("densest 10 s: %.1f notes per second, from %s\n", static_cast<double>(best) / 10.0,
              clock(from).c_str());
}

}  // namespace

int runInfo(int argc, char** argv) {
  const ParsedArgs args = parseArgs(argc, argv, {"--music"}, {});
  if (!args.error.empty() || args.plain.size() != 1) {
    if (!args.error.empty()) std::fprintf(stderr, "beatwick-chart info: %s\n", args.error.c_str());
    std::fprintf(stderr, "usage: beatwick-chart info FILE [--music MUSIC]\n");
    return 2;
  }
  const char* file = args.plain[0];
  ChartReadResult chart;
  if (int error = readChartFile(file, chart); error != 0) {
    std::fprintf(stderr, "beatwick-chart: cannot read %s: %s\n", file, std::strerror(error));
    return 2;
  }
  if (chart.orderError) {
    for (const Diagnostic& d : checkChart(chart)) {
      // Warnings are left out here; only the errors explain why the chart is cut short.
      if (d.severity == Severity::Error) printDiagnostic(stdout, file, d, false);
    }
    std::printf("the game refuses this chart; what follows is what it read before the error\n");
  }
  const std::vector<ChartNote> notes = notesOf(chart);
  printCounts(file, notes);
  if (!notes.empty()) {
    std::vector<int64_t> moments;
    for (const ChartNote& note : notes) moments.push_back(int64_t{note.tick} + kHitCentreMs);
    // Looks for both ends instead of taking the first and last note, so it does not depend on the
    // order of notes.
    const auto [first, last] = std::minmax_element(moments.begin(), moments.end());
    std::printf("length: %s, from the first note's moment in the music at %s to the last\n",
                clock(*last).c_str(), clock(*first).c_str());
    printDensity(moments);
  }
  if (const char* music = optionValue(args, "--music")) {
    Song song;
    if (std::string error = decodeSong(music, song); !error.empty()) {
      std::fprintf(stderr, "beatwick-chart info: %s: %s\n", music, error.c_str());
      return 2;
    }
    const double bpm = analyseSong(song.mono(), kSongRate).mainBpm(song.seconds());
    if (bpm > 0) {
      std::printf("tempo: %.1f BPM (%s, %s long)\n", bpm, music,
                  clock(static_cast<int64_t>(song.seconds() * 1000)).c_str());
    } else {
      std::printf("tempo: no steady beat in %s\n", music);
    }
  }
  // An order error fails the command even though the summary was printed.
  return chart.orderError ? 1 : 0;
}
