// The chart maker. Every note gets its own absolute tick, at least the
// level's spacing after the one before, none before the first second or in
// the song's last quarter second, so the chart passes the checker cleanly
// and one stylus plays it.
#include "chart_maker.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "chart_notes.h"

namespace {

constexpr double kFirstNoteSeconds = (kEarliestTick + kHitCentreMs) / 1000.0;
constexpr double kEndMarginSeconds = 0.25;
constexpr double kGridTolerance = 0.035;
constexpr int kSameLaneRun = 3;

struct GridPoint {
  double seconds;
  double step;  // to the next point
  int beat;     // index of the beat it sits on, or -1 between beats
};

struct LevelRules {
  int subdivisions;       // grid points per beat
  double spacingBeats;    // least distance between notes, in beats
  double spacingSeconds;  // the same without a steady beat
  double weakest;         // share of the weakest onsets left out
};

LevelRules rulesFor(Level level) {
  switch (level) {
    case Level::Easy:
      return {1, 0.9, 0.5, 0.4};
    case Level::Normal:
      return {2, 0.45, 0.25, 0.2};
    case Level::Hard:
      break;
  }
  return {4, 0.22, 0.12, 0.0};
}

// Points every 1/subdivisions of a beat: between two tracked beats as many
// beats as their period fits (a tracker may skip some), and on at the edge
// beats' period before the first and after the last.
std::vector<GridPoint> beatGrid(const std::vector<double>& beats, double songSeconds, int subdivisions) {
  std::vector<GridPoint> grid;
  if (beats.size() < 4) return grid;
  const std::vector<double> periods = beatPeriods(beats);
  // Every beat, tracked or filled in, with its period.
  std::vector<std::pair<double, double>> all;
  for (double t = beats[0] - periods.front(); t > -periods.front(); t -= periods.front()) {
    all.insert(all.begin(), {t, periods.front()});
  }
  for (size_t i = 0; i + 1 < beats.size(); ++i) {
    const double interval = beats[i + 1] - beats[i];
    const int n = std::max(1, static_cast<int>(std::lround(interval / periods[i])));
    for (int k = 0; k < n; ++k) all.push_back({beats[i] + k * interval / n, interval / n});
  }
  for (double t = beats.back(); t < songSeconds + periods.back(); t += periods.back())
    all.push_back({t, periods.back()});
  for (size_t i = 0; i < all.size(); ++i) {
    const double step = all[i].second / subdivisions;
    for (int j = 0; j < subdivisions; ++j) {
      grid.push_back({all[i].first + j * step, step, j == 0 ? static_cast<int>(i) : -1});
    }
  }
  return grid;
}

// The grid point an onset falls on, or null.
const GridPoint* pointFor(const std::vector<GridPoint>& grid, double seconds) {
  auto it = std::lower_bound(grid.begin(), grid.end(), seconds,
                             [](const GridPoint& p, double t) { return p.seconds < t; });
  const GridPoint* best = nullptr;
  for (auto candidate : {it, it == grid.begin() ? it : it - 1}) {
    if (candidate == grid.end()) continue;
    if (!best || std::fabs(candidate->seconds - seconds) < std::fabs(best->seconds - seconds))
      best = &*candidate;
  }
  if (!best || std::fabs(best->seconds - seconds) > std::min(kGridTolerance, 0.25 * best->step))
    return nullptr;
  return best;
}

double quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t i = std::min(values.size() - 1, static_cast<size_t>(q * static_cast<double>(values.size())));
  return values[i];
}

struct Kept {
  const Onset* onset;
  int beat;  // -1 off the beats
};

std::vector<Kept> keptOnsets(const Analysis& analysis, double songSeconds, const LevelRules& rules) {
  const std::vector<GridPoint> grid = beatGrid(analysis.beats, songSeconds, rules.subdivisions);
  const double bpm = analysis.mainBpm(songSeconds);
  const double spacing = bpm > 0 && !grid.empty() ? rules.spacingBeats * 60.0 / bpm : rules.spacingSeconds;
  std::vector<double> strengths;
  for (const Onset& o : analysis.onsets) strengths.push_back(o.strength);
  const double weakest = rules.weakest > 0 ? quantile(strengths, rules.weakest) : -INFINITY;
  std::vector<Kept> kept;
  for (const Onset& o : analysis.onsets) {
    if (o.seconds < kFirstNoteSeconds || o.seconds > songSeconds - kEndMarginSeconds) continue;
    if (o.strength < weakest) continue;
    if (!kept.empty() && o.seconds - kept.back().onset->seconds < spacing) continue;
    int beat = -1;
    if (!grid.empty()) {
      const GridPoint* point = pointFor(grid, o.seconds);
      if (!point) continue;
      beat = point->beat;
    }
    kept.push_back({&o, beat});
  }
  return kept;
}

// The beat of the bar (0 to 3) whose onsets are strongest: the downbeats.
int downbeatPhase(const std::vector<Kept>& kept) {
  double sums[4] = {};
  for (const Kept& k : kept) {
    if (k.beat >= 0) sums[k.beat % 4] += k.onset->strength;
  }
  return static_cast<int>(std::max_element(sums, sums + 4) - sums);
}

}  // namespace

std::vector<MadeNote> makeNotes(const Analysis& analysis, double songSeconds, Level level, uint32_t seed) {
  const std::vector<Kept> kept = keptOnsets(analysis, songSeconds, rulesFor(level));
  std::vector<double> centroids;
  std::vector<double> strengths;
  for (const Kept& k : kept) {
    centroids.push_back(k.onset->centroid);
    strengths.push_back(k.onset->strength);
  }
  const double low = quantile(centroids, 1.0 / 3);
  const double high = quantile(centroids, 2.0 / 3);
  const double strong = quantile(strengths, 0.75);
  const int phase = downbeatPhase(kept);
  std::mt19937 random(seed);
  std::vector<MadeNote> notes;
  unsigned previousLane = 0;
  int run = 0;
  for (const Kept& k : kept) {
    const double c = k.onset->centroid;
    unsigned lane = c < low ? kLeftLane : c > high ? kRightLane : kMiddleLane;
    run = lane == previousLane ? run + 1 : 1;
    if (run > kSameLaneRun) {
      // A long run in one lane moves to a neighbour, the seed choosing which.
      if (lane == kMiddleLane) {
        lane = random() % 2 ? kLeftLane : kRightLane;
      } else {
        lane = kMiddleLane;
      }
      run = 1;
    }
    previousLane = lane;
    const bool chord = k.beat >= 0 && k.beat % 4 == phase && k.onset->strength >= strong;
    unsigned lanes = lane;
    if (chord)
      lanes = lane == kLeftLane    ? kLeftLane | kMiddleLane
              : lane == kRightLane ? kMiddleLane | kRightLane
                                   : kLeftLane | kRightLane;
    const int32_t tick = static_cast<int32_t>(std::lround(k.onset->seconds * 1000)) - kHitCentreMs;
    notes.push_back({tick, letterForLanes(lanes)});
  }
  return notes;
}

namespace {

// The song's name as a comment may hold it: its last part, printable bytes
// only, short enough for the game to read the line in one go.
std::string commentSafe(const std::string& name) {
  std::string base =
      name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
  if (base.size() > 120) base.resize(120);
  for (char& ch : base) {
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ch = '?';
  }
  return base;
}

std::string clock(double seconds) {
  char text[32];
  const int tenths = static_cast<int>(std::lround(seconds * 10));
  std::snprintf(text, sizeof text, "%d:%02d.%d", tenths / 600, tenths / 10 % 60, tenths % 10);
  return text;
}

}  // namespace

std::string chartText(const std::vector<MadeNote>& notes, const Analysis& analysis, double songSeconds,
                      const std::string& songName, const char* levelName, uint32_t seed) {
  std::string text = "# track1, made by beatwick-chart from " + commentSafe(songName) + " (level " +
                     levelName + ", seed " + std::to_string(seed) + ")\n";
  char line[96];
  const double bpm = analysis.mainBpm(songSeconds);
  if (bpm > 0) {
    std::snprintf(line, sizeof line, "# tempo %.1f BPM\n", bpm);
  } else {
    std::snprintf(line, sizeof line, "# tempo: no steady beat\n");
  }
  text += line;
  if (analysis.tempo.size() > 1) {
    for (const TempoSection& section : analysis.tempo) {
      std::snprintf(line, sizeof line, "#   from %s: %.1f BPM\n", clock(section.start).c_str(), section.bpm);
      text += line;
    }
  }
  text += "# each tick is its onset's moment in the music less " + std::to_string(kHitCentreMs) +
          " ms, when the note is mid-zone\n\n";
  for (const MadeNote& note : notes) {
    text += static_cast<char>(note.letter);
    text += ' ' + std::to_string(note.tick) + '\n';
  }
  return text;
}
