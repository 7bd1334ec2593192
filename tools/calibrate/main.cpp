// beatwick-calibrate: how early or late a player's hits came in a recorded
// run, and the audio offset that would centre them; --write stores that
// offset in the device's config file.
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "chart.h"
#include "core/device_config.h"
#include "core/replay_file.h"
#include "judged_touches.h"

namespace {

// The device's range for --audio-offset.
constexpr long kMaxOffsetMs = 10000;

// Both paths point into argv, so they stay valid for the whole run and are never freed here.
// parseArgs fills replay before chart, in the order the bare arguments come.
struct Options {
  const char* replay = nullptr;
  const char* chart = nullptr;
  bool write = false;
  bool list = false;
};

// The caller picks the stream: stdout when help was asked for, stderr when arguments are missing.
void usage(std::FILE* to) {
  std::fprintf(to,
               "usage: beatwick-calibrate REPLAY CHART [--list] [--write]\n"
               "  Matches every touch of a recorded run (beatwick --record REPLAY) to the note of\n"
               "  CHART it hit, prints how early or late the hits came against the middle of the\n"
               "  hit zone, and the audio offset that centres them. --write stores that offset as\n"
               "  audio-offset in %s.\n"
               "  --list prints every judged touch first.\n",
               device::config::defaultPath().c_str());
}

// Returns -1 to go on, else the exit status.
int parseArgs(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      usage(stdout);
      return 0;
    }
    if (arg == "--write") {
      options.write = true;
    } else if (arg == "--list") {
      // rfind with start 0 can match only at the very beginning, so this is a prefix test. An
      // argument with a single dash other than -h falls through and is taken as a path.
      options.list = true;
    } else if (arg.rfind("--", 0) == 0) {
      std::fprintf(stderr, "beatwick-calibrate: unknown option %s\n", argv[i]);
      return 2;
    } else if (!options.replay) {
      options.replay = argv[i];
    } else if (!options.chart) {
      options.chart = argv[i];
    } else {
      std::fprintf(stderr, "beatwick-calibrate: one replay and one chart, not %s\n", argv[i]);
      return 2;
    }
  }
  // chart is set only once replay is, so a non-null chart proves that both were given.
  if (options.chart) return -1;
  std::fprintf(stderr, "beatwick-calibrate: a replay and the chart it played are needed\n");
  usage(stderr);
  return 2;
}

// Reads the whole file in binary, so line ends reach the replay parser unchanged. An empty file
// counts as read and gives an empty text.
bool readText(const char* path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return !in.bad();
}

// Returns 0 on success, else the exit status, with the reason printed.
int loadChart(const char* path, std::vector<ChartEvent>& events) {
  std::FILE* file = std::fopen(path, "r");
  if (!file) {
    std::fprintf(stderr, "beatwick-calibrate: cannot read %s: %s\n", path, std::strerror(errno));
    return 2;
  }
  ChartReadResult chart = readChart(file);
  // Closed before the result is looked at, so the order error below leaves no file open.
  std::fclose(file);
  // A chart that opens but is out of order gives status 1, against 2 for one that can't be opened;
  // events is left untouched in both cases.
  if (chart.orderError) {
    std::fprintf(stderr,
                 "beatwick-calibrate: %s:%" PRId32 ":%" PRId32 ": wrong note order on tick %" PRId32 "\n",
                 path, chart.failed.timeAt.line, chart.failed.timeAt.column, chart.errorTick);
    return 1;
  }
  events = std::move(chart.events);
  return 0;
}

// Zero takes the "s" too. Words that need "es", touch and miss, are handled where they are
// printed.
const char* plural(size_t n) {
  return n == 1 ? "" : "s";
}

void list(const calibrate::Run& run) {
  for (const calibrate::JudgedTouch& touch : run.touches) {
    std::printf("replay line %" PRIu32 " at %" PRIu32 " ms: ", touch.replayLine, touch.atMs);
    // lateMs and the note fields are set only for hits, so misses must leave the loop before these
    // are printed.
    if (touch.result <= 0) {
      std::printf("%s\n", touch.result < 0 ? "miss, before the note reached the zone" : "miss");
      continue;
    }
    std::printf("%s the note of line %" PRId32 " (tick %" PRId32 "), %+.1f ms\n",
                touch.result == 1 ? "partly hit" : "hit", touch.noteLine, touch.noteTick, touch.lateMs);
  }
}

// Returns the exit status for main: 1 when there are no hits, the offset is out of range or the
// write fails.
int report(const Options& options, const device::replay::Header& header, const calibrate::Run& run) {
  if (options.list) list(run);
  std::vector<double> late;
  // Only hits carry a measured lateMs; a miss keeps its default 0 and would pull the mean towards
  // zero. Partly hit chords (result 1) count as hits.
  for (const calibrate::JudgedTouch& touch : run.touches)
    if (touch.result > 0) late.push_back(touch.lateMs);
  size_t misses = run.touches.size() - late.size();
  std::printf("%s: %d track%s played, %zu touch%s judged: %zu hit%s, %zu miss%s\n", options.replay,
              run.tracksPlayed, plural(size_t(run.tracksPlayed)), run.touches.size(),
              run.touches.size() == 1 ? "" : "es", late.size(), plural(late.size()), misses,
              misses == 1 ? "" : "es");
  // Must come before the mean, which divides by the number of hits.
  if (late.empty()) {
    std::fprintf(stderr, "beatwick-calibrate: no touch of %s hit a note of %s: nothing to measure\n",
                 options.replay, options.chart);
    return 1;
  }
  double sum = 0;
  for (double ms : late) sum += ms;
  const double mean = sum / double(late.size());
  // Divides by the number of hits, not one less, so a single hit gives a spread of 0. Hits at 10,
  // 20 and 30 ms have mean 20, squares 200 and spread about 8.2.
  double squares = 0;
  for (double ms : late) squares += (ms - mean) * (ms - mean);
  const double spread = std::sqrt(squares / double(late.size()));
  std::printf("%s by %+.1f ms on average, spread %.1f ms (standard deviation)\n",
              mean >= 0 ? "late" : "early", mean, spread);
  // Late hits mean the sound reached the player late: the music must start earlier.
  long offset = std::lround(double(header.audioOffsetMs) - mean);
  // The new offset builds on the one the run was played with: 40 ms with a mean of +12.5 gives
  // 27.5, rounded to 28. Checked before anything is stored, so a value outside the range never
  // reaches the config file.
  if (offset < -kMaxOffsetMs || offset > kMaxOffsetMs) {
    std::fprintf(stderr, "beatwick-calibrate: the offset that centres them, %ld ms, is beyond +-%ld ms\n",
                 offset, kMaxOffsetMs);
    return 1;
  }
  std::printf("audio offset %ld ms centres them (the run had %" PRId32 " ms)\n", offset,
              header.audioOffsetMs);
  if (!options.write) return 0;
  const std::string path = device::config::defaultPath();
  std::string error;
  if (!device::config::writeOption(path, "audio-offset", std::to_string(offset), error)) {
    std::fprintf(stderr, "beatwick-calibrate: %s\n", error.c_str());
    return 1;
  }
  std::printf("wrote audio-offset = %ld to %s\n", offset, path.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  // Zero is a real exit status here (after --help), so -1 is what lets the run go on; loadChart
  // below uses 0 for that instead.
  if (int status = parseArgs(argc, argv, options); status >= 0) return status;
  std::string text;
  if (!readText(options.replay, text)) {
    std::fprintf(stderr, "beatwick-calibrate: cannot read %s: %s\n", options.replay, std::strerror(errno));
    return 2;
  }
  device::replay::Recording recording;
  std::string error;
  if (!device::replay::parse(text, recording, error)) {
    std::fprintf(stderr, "beatwick-calibrate: %s: %s\n", options.replay, error.c_str());
    return 1;
  }
  std::vector<ChartEvent> chart;
  if (int status = loadChart(options.chart, chart); status != 0) return status;
  return report(options, recording.header, calibrate::judgedTouches(recording, chart));
}
