// autoplay: turns a chart into a device input script that starts the track
// from the menu and taps every note mid-zone in the zone that hits it fully;
// notes of one tick are tapped a millisecond apart.
// Reads the chart with the game's own reader and uses the game's geometry.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chart.h"
#include "judging.h"
#include "menu.h"
#include "playfield_model.h"
#include "stage.h"

namespace {

// A note is in the middle of its hit zone this long after its tick.
constexpr int64_t kHitCentreMs = 261;
// A note is inside its hit zone from about 98 ms to 423 ms after its tick.
constexpr int64_t kZoneEntryMs = 98;
constexpr int64_t kZoneExitMs = 423;
// Layout y of a note's top edge mid-zone, below the touch line.
constexpr int kTapUnitsY = (playfield::kHitZoneTop + playfield::kHitZoneBottom) / 2;
constexpr int kPressMs = 40;
constexpr int kPlayPressMs = 50;
// The track clock starts when the Play button is released.
constexpr int kDefaultPlayAtMs = 1600;

struct Options {
  const char* chart = nullptr;
  const char* out = nullptr;
  int width = 480;
  int height = 800;
  long playAt = kDefaultPlayAtMs;
  long lateMs = 0;  // every tap this long after the middle of the zone (negative: before)
};

void usage(std::FILE* to) {
  std::fprintf(to,
               "usage: autoplay CHART [--screen WxH] [--play-at MS] [--late MS] [--out FILE]\n"
               "  Writes a device input script that releases Play at MS (default %d) and taps\n"
               "  every note of CHART in the middle of its hit zone, or --late MS after it\n"
               "  (before it when negative).\n",
               kDefaultPlayAtMs);
}

bool parseLong(const char* text, long min, long max, long& value) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < min || v > max) return false;
  value = v;
  return true;
}

bool parseScreen(const char* text, Options& options) {
  const char* x = std::strchr(text, 'x');
  if (x == nullptr) return false;
  const std::string w(text, x);
  long width = 0;
  long height = 0;
  if (!parseLong(w.c_str(), 240, 8192, width) || !parseLong(x + 1, 240, 8192, height)) return false;
  options.width = static_cast<int>(width);
  options.height = static_cast<int>(height);
  return true;
}

// Returns 0 to go on, else the exit status.
int parseArgs(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--help") {
      usage(stdout);
      return -1;
    }
    if (arg == "--screen" && hasValue) {
      if (!parseScreen(argv[++i], options)) return 2;
    } else if (arg == "--play-at" && hasValue) {
      if (!parseLong(argv[++i], kPlayPressMs, 1000000, options.playAt)) return 2;
    } else if (arg == "--late" && hasValue) {
      // Still inside the hit zone, so that every tap hits.
      if (!parseLong(argv[++i], kZoneEntryMs - kHitCentreMs, kZoneExitMs - kHitCentreMs, options.lateMs))
        return 2;
    } else if (arg == "--out" && hasValue) {
      options.out = argv[++i];
    } else if (arg.rfind("--", 0) != 0 && options.chart == nullptr) {
      options.chart = argv[i];
    } else {
      return 2;
    }
  }
  return options.chart == nullptr ? 2 : 0;
}

// The layout's width in units; a screen is `scale` times as wide.
constexpr int kLayoutWidth = 240;

constexpr int middleOf(int left, int right) {
  return (left + right) / 2;
}

// The x, in layout units, of the zone whose touch hits a note of this kind fully.
int zoneUnitsX(NoteKind kind) {
  using namespace playfield;
  switch (kind) {
    case NoteKind::Left:
      return middleOf(0, kLeftLaneEdge);
    case NoteKind::LeftChord:
      return middleOf(kLeftLaneEdge, kLeftChordEdge);
    case NoteKind::RightChord:
      return middleOf(kMiddleLaneEdge, kRightChordEdge);
    case NoteKind::Right:
      return middleOf(kRightChordEdge, kLayoutWidth);
    default:  // middle lane: the middle note and the outer chord
      return middleOf(kLeftChordEdge, kMiddleLaneEdge);
  }
}

const char* kindName(NoteKind kind) {
  switch (kind) {
    case NoteKind::Left:
      return "left";
    case NoteKind::Right:
      return "right";
    case NoteKind::LeftChord:
      return "leftchord";
    case NoteKind::RightChord:
      return "rightchord";
    case NoteKind::OuterChord:
      return "outerchord";
    default:
      return "middle";
  }
}

struct Tap {
  int64_t at;
  int x;
  int y;
  int32_t tick;
  NoteKind kind;
};

// The first tap of a track comes this long after Play, once the track runs.
constexpr int64_t kFirstTapMs = 20;

struct PlannedNote {
  NoteKind kind;
  int32_t tick;
  int32_t line;
  bool hit = false;
};

// The game's search for a touch in zone at track time t: the index of the
// first note that answers, if it is a full hit; -1 for a miss or a partial hit.
int judge(const std::vector<PlannedNote>& notes, int zone, int64_t t) {
  for (size_t i = 0; i < notes.size(); ++i) {
    const PlannedNote& note = notes[i];
    const int result = note.hit ? 0 : judging::answer(note.kind, judging::zoneAt(zone, 1));
    if (result == 0) continue;
    const int64_t since = t - note.tick;
    if (since > kZoneExitMs) continue;    // passed: it answers nothing
    if (since < kZoneEntryMs) return -1;  // still above the zone: the touch is a miss
    return result >= 2 ? static_cast<int>(i) : -1;
  }
  return -1;
}

// Plans one full hit for every note, mid-zone (or --late after), notes of one tick one
// millisecond apart, in an order that lets each touch hit fully. Returns the
// line of the first note no single stylus can hit fully, or 0.
int32_t planTaps(std::vector<PlannedNote>& notes, std::vector<Tap>& taps, const Options& options, int scale,
                 int y) {
  std::vector<size_t> order(notes.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return notes[a].tick < notes[b].tick; });
  int64_t last = kFirstTapMs - 1;  // track time of the last tap
  for (size_t target : order) {
    while (!notes[target].hit) {
      const int64_t t = std::max(int64_t{notes[target].tick} + kHitCentreMs + options.lateMs, last + 1);
      if (t - notes[target].tick > kZoneExitMs) return notes[target].line;
      // A touch for any note of this tick may come first; removing a note
      // never keeps another from being hit, so the first that works will do.
      int hit = -1;
      int zone = 0;
      for (size_t other : order) {
        if (notes[other].hit || notes[other].tick != notes[target].tick) continue;
        zone = zoneUnitsX(notes[other].kind);
        hit = judge(notes, zone, t);
        if (hit >= 0) break;
      }
      if (hit < 0) return notes[target].line;
      notes[hit].hit = true;
      taps.push_back({options.playAt + t, zone * scale, y, notes[hit].tick, notes[hit].kind});
      last = t;
    }
  }
  return 0;
}

void writeScript(std::FILE* out, const Options& options, const std::vector<Tap>& taps, const char* chart) {
  const StageGeometry geometry = stageGeometry(options.width, options.height);
  const Box play = menuButtonBox(0, menuOffset(options.width, options.height), geometry.scale);
  const int px = play.x + play.w / 2;
  const int py = play.y + play.h / 2;
  std::fprintf(out, "# autoplay of %s on a %dx%d screen: Play released at %ld ms\n", chart, options.width,
               options.height, options.playAt);
  std::fprintf(out, "%ld down %d %d\n%ld up %d %d\n", options.playAt - kPlayPressMs, px, py, options.playAt,
               px, py);
  for (size_t i = 0; i < taps.size(); ++i) {
    const Tap& tap = taps[i];
    int64_t up = tap.at + kPressMs;
    if (i + 1 < taps.size() && up >= taps[i + 1].at) up = tap.at + (taps[i + 1].at - tap.at) / 2;
    std::fprintf(out, "# note %zu %s tick %" PRId32 "\n", i, kindName(tap.kind), tap.tick);
    std::fprintf(out, "%" PRId64 " down %d %d\n%" PRId64 " up %d %d\n", tap.at, tap.x, tap.y, up, tap.x,
                 tap.y);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const int status = parseArgs(argc, argv, options);
  if (status != 0) {
    if (status > 0) usage(stderr);
    return status > 0 ? status : 0;
  }
  std::FILE* file = std::fopen(options.chart, "r");
  if (file == nullptr) {
    std::fprintf(stderr, "autoplay: cannot open %s: %s\n", options.chart, std::strerror(errno));
    return 1;
  }
  const ChartReadResult chart = readChart(file);
  std::fclose(file);
  if (chart.orderError) {
    std::fprintf(stderr, "autoplay: %s: wrong note order on tick %" PRId32 "\n", options.chart,
                 chart.errorTick);
    return 1;
  }
  const StageGeometry geometry = stageGeometry(options.width, options.height);
  const int tapY = (geometry.yOffset + kTapUnitsY) * geometry.scale;
  if (tapY >= options.height) {
    // Landscape shapes: the playfield is taller than the screen, so no touch reaches the hit zone.
    std::fprintf(stderr, "autoplay: on a %dx%d screen the hit zone lies below the screen\n", options.width,
                 options.height);
    return 2;
  }
  std::vector<PlannedNote> notes;
  for (const ChartEvent& event : chart.events) {
    const NoteKind kind = noteKindFor(event.letter);
    if (kind != NoteKind::None) notes.push_back({kind, event.tick, event.letterAt.line});
  }
  std::vector<Tap> taps;
  if (int32_t line = planTaps(notes, taps, options, geometry.scale, tapY); line != 0) {
    std::fprintf(
        stderr, "autoplay: %s:%" PRId32 ": no single stylus can hit this note and the ones before it fully\n",
        options.chart, line);
    return 1;
  }
  std::FILE* out = stdout;
  if (options.out != nullptr) out = std::fopen(options.out, "w");
  if (out == nullptr) {
    std::fprintf(stderr, "autoplay: cannot write %s: %s\n", options.out, std::strerror(errno));
    return 1;
  }
  writeScript(out, options, taps, options.chart);
  const bool written = std::ferror(out) == 0;
  if (out != stdout && std::fclose(out) != 0) return 1;
  return written ? 0 : 1;
}
