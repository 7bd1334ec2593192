// Checking a chart: the game's ordering error at the time that breaks the
// order, and warnings for the traps of the format.
#include "check.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "chart_notes.h"

namespace {

std::string orderMessage(int32_t tick) {
  return "\"wrong note order on tick " + std::to_string(tick) + "\"";
}

// Only meaningful when chart.orderError is set. The cause is picked in turn: no number at all,
// then a time that fails against the start of the track, then one that fails against the last
// event read.
Diagnostic orderError(const ChartReadResult& chart) {
  const ChartEvent& failed = chart.failed;
  std::string message;
  if (chart.errorNotANumber) {
    // A blank is named in words, since quoted it would show as an empty-looking pair of quotes.
    const bool blank = failed.letter == ' ' || failed.letter == '\t';
    const std::string of = blank ? "the blank taken for a letter" : quotedLetter(failed.letter);
    message = "no number where the time of " + of + " should be; the game stops with " +
              orderMessage(chart.errorTick);
  } else if (chart.events.empty()) {
    message = "time " + std::to_string(failed.written) +
              " is not after the start of the track (0); the game stops with " +
              orderMessage(chart.errorTick) + " (write +0 for a note at 0)";
  } else {
    message = "time " + std::to_string(failed.written) + " is not after the time before it (" +
              std::to_string(chart.events.back().tick) + "); the game stops with " +
              orderMessage(chart.errorTick);
  }
  // Placed at the time, not the letter, because the time is what breaks the order.
  return {failed.timeAt, Severity::Error, message};
}

// Covers only letters typed in the wrong case, and returns 0 for the rest. V goes to lower case
// because the outer chord is written v.
char suggestedLetter(unsigned char letter) {
  switch (letter) {
    case 'l':
      return 'L';
    case 'm':
      return 'M';
    case 'r':
      return 'R';
    case 'V':
      return 'v';
    default:
      return 0;
  }
}

// What an event's letter reads as, when that is not a note.
std::optional<Diagnostic> letterWarning(const ChartEvent& event) {
  const bool blank = event.letter == ' ' || event.letter == '\t';
  // In column 1 the blank is indentation that was read as a letter, which deserves its own
  // explanation.
  if (blank && event.letterAt.column == 1) {
    return Diagnostic{event.letterAt, Severity::Warning,
                      "indented line after a comment, an empty line or the start of the file: the game takes "
                      "the blank for an event letter"};
  }
  // A blank further along the line gets no warning, and neither does a real note letter.
  if (blank || noteKindFor(event.letter) != NoteKind::None) return std::nullopt;
  std::string message =
      quotedLetter(event.letter) +
      " is not a note letter (L M R < > v): the event makes no note and only moves the time";
  // A 0 from suggestedLetter fails the condition, so no suggestion is added.
  if (char letter = suggestedLetter(event.letter)) message += std::string{"; did you mean '"} + letter + "'?";
  return Diagnostic{event.letterAt, Severity::Warning, message};
}

// Warnings about an event's letter and time on their own. Text read on after
// a cut comment has the cut's warning and no other about its letter.
void checkEvent(const ChartEvent& event, const ChartReadResult& chart, std::vector<Diagnostic>& out) {
  // A cut is matched by exact line and column, so only the event whose letter sits right where the
  // comment was cut is meant; later events on that line are still checked.
  const bool afterCut =
      std::any_of(chart.commentCuts.begin(), chart.commentCuts.end(), [&](const ChartPlace& cut) {
        return cut.line == event.letterAt.line && cut.column == event.letterAt.column;
      });
  if (std::optional<Diagnostic> warning = letterWarning(event); warning && !afterCut) out.push_back(*warning);
  // Outside the cut test on purpose: a negative relative time is reported even for text read on
  // after a cut.
  if (event.relative && event.written < 0) {
    out.push_back({event.timeAt, Severity::Warning,
                   "negative relative time: the event goes back to tick " + std::to_string(event.tick) +
                       ", and the notes after it are no longer in time order"});
  }
}

// Notes that share a tick: one lane twice, or lanes that need two touches at once.
void checkSharedTicks(const std::vector<ChartNote>& notes, std::vector<Diagnostic>& out) {
  // Grouping by tick brings together notes that stand far apart in the file. The map holds
  // pointers into notes, which must not change while it is in use.
  std::map<int32_t, std::vector<const ChartNote*>> byTick;
  for (const ChartNote& note : notes) byTick[note.tick].push_back(&note);
  for (const auto& [tick, group] : byTick) {
    // Each later note is compared with the first of its group only, so L, M and R on one tick give
    // two warnings, M against L and R against L.
    for (size_t i = 1; i < group.size(); ++i) {
      const ChartNote& note = *group[i];
      const ChartNote& first = *group[0];
      // A chord shares a lane with a single note inside it: < (1 | 2) and M (2) share 2, the
      // middle lane.
      const unsigned shared = lanesOf(note.kind) & lanesOf(first.kind);
      const std::string where = " at tick " + std::to_string(tick) + " (the first is on line " +
                                std::to_string(first.at.line) + ")";
      if (shared != 0) {
        out.push_back({note.at, Severity::Warning,
                       "second note in the " + laneNames(shared) + " lane" + where +
                           ": it takes a second touch in the same place"});
        // A shared lane is reported alone; the advice about two touches is for notes in separate
        // lanes.
        continue;
      }
      std::string message = quotedLetter(first.letter) + " and " + quotedLetter(note.letter) + where +
                            " need two touches at once: a single stylus cannot hit both";
      const unsigned char chord = letterForLanes(lanesOf(note.kind) | lanesOf(first.kind));
      // Only two single notes can be merged into a chord: L and M join to 3, which is <. If either
      // is a chord already, no replacement is offered.
      if (!isChord(note.kind) && !isChord(first.kind) && chord != 0) {
        message += "; the chord " + quotedLetter(chord) + " takes one touch";
      }
      out.push_back({note.at, Severity::Warning, message});
    }
  }
}

void checkNotes(const ChartReadResult& chart, std::vector<Diagnostic>& out) {
  const std::vector<ChartNote> notes = notesOf(chart);
  if (notes.empty()) {
    // After an order error the missing notes may be due to the early stop, so only the error is
    // reported.
    if (!chart.orderError) {
      out.push_back({ChartPlace{}, Severity::Warning, "the chart has no notes: the music plays alone"});
    }
    // Leaving here also keeps min_element below from an empty range, whose result could not be
    // dereferenced.
    return;
  }
  // Found by tick, because a negative relative time can put the earliest note later in the file;
  // on equal ticks the first in the file is taken.
  const ChartNote& first = *std::min_element(
      notes.begin(), notes.end(), [](const ChartNote& a, const ChartNote& b) { return a.tick < b.tick; });
  // The limit is 1000 - 261, so tick 739 passes and 738 is warned about.
  if (first.tick < kEarliestTick) {
    out.push_back({first.at, Severity::Warning,
                   "the first note, at tick " + std::to_string(first.tick) +
                       ", is too early to be seen coming: it starts partway down its lane (ticks from " +
                       std::to_string(kEarliestTick) + " give a second)"});
  }
  checkSharedTicks(notes, out);
}

// Equal places are not before each other, as stable_sort requires.
bool before(const ChartPlace& a, const ChartPlace& b) {
  return a.line != b.line ? a.line < b.line : a.column < b.column;
}

}  // namespace

std::vector<Diagnostic> checkChart(const ChartReadResult& chart) {
  std::vector<Diagnostic> out;
  for (const ChartEvent& event : chart.events) checkEvent(event, chart, out);
  // The failing event is kept apart from chart.events, so its letter and time need a check of
  // their own.
  if (chart.orderError) checkEvent(chart.failed, chart, out);
  // Blanks at the very end are only trailing white space.
  if (chart.dropped && chart.dropped->letter != ' ' && chart.dropped->letter != '\t') {
    out.push_back(
        {chart.dropped->letterAt, Severity::Warning,
         quotedLetter(chart.dropped->letter) + " at the end of the file has no time: the game drops it"});
  }
  for (const ChartPlace& cut : chart.commentCuts) {
    out.push_back({cut, Severity::Warning,
                   "comment longer than " + std::to_string(kChartCommentReadLength) +
                       " characters: the game reads on from here as chart text"});
  }
  checkNotes(chart, out);
  if (chart.orderError) out.push_back(orderError(chart));
  // Diagnostics are gathered by kind, so they are sorted into file order here. The sort is stable:
  // at one place they stay in the order they were added, the order error last.
  std::stable_sort(out.begin(), out.end(),
                   [](const Diagnostic& a, const Diagnostic& b) { return before(a.at, b.at); });
  return out;
}

// Arguments are read from index 0, so the caller must pass them without the program and subcommand
// names.
int runCheck(int argc, char** argv) {
  bool json = false;
  std::vector<const char*> files;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) {
      json = true;
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      std::fprintf(stderr, "beatwick-chart check: unknown option %s\n", argv[i]);
      return 2;
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: beatwick-chart check [--json] FILE...\n");
    return 2;
  }
  int checked = 0;
  int errors = 0;
  int warnings = 0;
  bool unreadable = false;
  for (const char* file : files) {
    ChartReadResult chart;
    if (int error = readChartFile(file, chart); error != 0) {
      std::fprintf(stderr, "beatwick-chart: cannot read %s: %s\n", file, std::strerror(error));
      // One unreadable file does not stop the others from being checked; it is remembered for the
      // exit status and left out of the checked count.
      unreadable = true;
      continue;
    }
    ++checked;
    for (const Diagnostic& d : checkChart(chart)) {
      printDiagnostic(stdout, file, d, json);
      (d.severity == Severity::Error ? errors : warnings) += 1;
    }
  }
  printSummary(stdout, checked, errors, warnings, json);
  // An unreadable file outranks errors found in the charts: 2 for that or bad usage, 1 for chart
  // errors, 0 otherwise, even with warnings.
  if (unreadable) return 2;
  return errors > 0 ? 1 : 0;
}
