// Beat tracking and onset detection with aubio, one pass of small hops over
// the song; the tempo comes from the beats, averaged over steady stretches.
#include "analysis.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "progress.h"

namespace {

// The window length is also the FFT size, so centroidAfter divides by it to turn bins into Hz; the
// two uses must change together.
constexpr unsigned kWindow = 1024;
constexpr unsigned kHop = 256;
constexpr double kCentroidSeconds = 0.05;
// Used in fractions: half of it (4%) decides whether an interval fits a period and where a section
// breaks, a quarter (2%) whether two sections count as the same tempo.
constexpr double kTempoChange = 0.08;
constexpr double kShortestBeat = 0.2;  // 300 BPM
constexpr size_t kPeriodReach = 3;     // intervals each side that set a beat's period
// A stretch needs four intervals, so five tracked beats, before it counts as a section.
constexpr size_t kSteadyIntervals = 4;

template <typename T, void (*Free)(T*)>
struct AubioFree {
  void operator()(T* p) const {
    if (p) Free(p);
  }
};
template <typename T, void (*Free)(T*)>
using AubioPtr = std::unique_ptr<T, AubioFree<T, Free>>;

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// The mean centroid of the hops from an onset on, in Hz.
double centroidAfter(const std::vector<float>& centroids, double seconds, double hopSeconds, int rate) {
  const size_t first = static_cast<size_t>(std::max(0.0, seconds / hopSeconds));
  // At 44100 Hz a hop is about 5.8 ms, so 50 ms comes to 8 hops; at least one is taken when hops
  // are longer than that.
  const size_t count = std::max<size_t>(1, static_cast<size_t>(kCentroidSeconds / hopSeconds));
  double sum = 0;
  size_t n = 0;
  // n counts the hops really read, so an onset near the end is averaged over fewer, and one past
  // the last hop gives 0 instead of a division by zero.
  for (size_t i = first; i < centroids.size() && i < first + count; ++i, ++n) sum += centroids[i];
  const double bins = n > 0 ? sum / static_cast<double>(n) : 0;
  // Bins are rate / kWindow apart: bin 10 at 44100 Hz is about 431 Hz.
  return bins * rate / kWindow;
}

// The beat period that best explains some intervals between tracked beats:
// the longest candidate (an interval divided by 1 to 4) of which the most
// intervals are whole multiples. A tracker that keeps only every third beat
// still gives the true period this way.
double periodOf(const std::vector<double>& intervals) {
  auto multiple = [](double interval, double period) {
    const double k = std::round(interval / period);
    // The tolerance is 4% of the period, not of the interval, so it stays as tight for eight beats
    // as for one.
    return k >= 1 && k <= 8 && std::fabs(interval - k * period) < kTempoChange / 2 * period;
  };
  double best = 0;
  size_t bestFit = 0;
  for (double interval : intervals) {
    for (int k = 1; k <= 4; ++k) {
      const double candidate = interval / k;
      // Candidates shrink as k grows, so none after this one can be long enough: 0.5 s gives 0.5
      // and 0.25, then stops at 0.167.
      if (candidate < kShortestBeat) break;
      const size_t fit = std::count_if(intervals.begin(), intervals.end(),
                                       [&](double iv) { return multiple(iv, candidate); });
      // Half a true period often fits the same intervals, so ties go to the longer one. For 0.5,
      // 1.0 and 0.5, both 0.5 and 0.25 fit all three, and 0.5 wins.
      if (fit > bestFit || (fit == bestFit && candidate > best)) {
        best = candidate;
        bestFit = fit;
      }
    }
  }
  // Averaged over the intervals it explains.
  double time = 0;
  double periods = 0;
  for (double interval : intervals) {
    // If no candidate reached kShortestBeat, best is still 0; the division then gives no finite
    // multiple, every interval is skipped and the result is 0.
    if (!multiple(interval, best)) continue;
    time += interval;
    // An interval counts for as many beats as it spans: 0.5 and 1.01 with a best of 0.505 give
    // 1.51 / 3, about 0.503.
    periods += std::round(interval / best);
  }
  return periods > 0 ? time / periods : best;
}

}  // namespace

// The result has one entry fewer than beats, entry i covering beats[i] to beats[i + 1]; fewer than
// two beats give an empty one.
std::vector<double> beatPeriods(const std::vector<double>& beats) {
  std::vector<double> intervals;
  for (size_t i = 0; i + 1 < beats.size(); ++i) intervals.push_back(beats[i + 1] - beats[i]);
  std::vector<double> periods;
  for (size_t i = 0; i < intervals.size(); ++i) {
    // Up to seven intervals are used, fewer at the edges; the test keeps the unsigned subtraction
    // from wrapping near the start.
    const size_t from = i >= kPeriodReach ? i - kPeriodReach : 0;
    const size_t to = std::min(intervals.size(), i + kPeriodReach + 1);
    periods.push_back(periodOf(std::vector<double>(intervals.begin() + from, intervals.begin() + to)));
  }
  return periods;
}

std::vector<TempoSection> tempoSections(const std::vector<double>& beats) {
  const std::vector<double> periods = beatPeriods(beats);
  std::vector<TempoSection> sections;
  size_t start = 0;
  // The loop runs one past the last period so that the final stretch is closed too.
  for (size_t i = 1; i <= periods.size(); ++i) {
    // Compared with the first period of the stretch, not the one before, so a slow drift also ends
    // it: from 0.5 s, 0.515 stays and 0.525 breaks.
    if (i < periods.size() && std::fabs(periods[i] - periods[start]) < kTempoChange / 2 * periods[start])
      continue;
    if (i - start >= kSteadyIntervals) {
      std::vector<double> intervals;
      for (size_t j = start; j < i; ++j) intervals.push_back(beats[j + 1] - beats[j]);
      const double bpm = 60.0 / periodOf(intervals);
      // Nothing is added here, so the earlier section keeps its start and BPM: 122 after 120
      // differs by 2, under 2.44, and joins it.
      if (!sections.empty() && std::fabs(sections.back().bpm - bpm) < kTempoChange / 4 * bpm) {
        // The same tempo after a stray stretch goes on as one section.
      } else {
        sections.push_back({beats[start], bpm});
      }
    }
    // Stretches too short for a section are dropped as well, which leaves the section before them
    // running on to the next one's start.
    start = i;
  }
  return sections;
}

double Analysis::mainBpm(double songSeconds) const {
  double best = 0;
  double longest = -1;
  for (size_t i = 0; i < tempo.size(); ++i) {
    // Sections store no end: each lasts until the next begins, the last until the song ends.
    // Starts at 0 and 60 in a 90 s song last 60 and 30 s, so the first wins.
    const double end = i + 1 < tempo.size() ? tempo[i + 1].start : songSeconds;
    if (end - tempo[i].start > longest) {
      longest = end - tempo[i].start;
      best = tempo[i].bpm;
    }
  }
  return best;
}

Analysis analyseSong(const std::vector<float>& mono, int rate) {
  Analysis out;
  out.hopSeconds = static_cast<double>(kHop) / rate;
  const auto srate = static_cast<uint_t>(rate);
  AubioPtr<aubio_tempo_t, del_aubio_tempo> tempo(new_aubio_tempo("default", kWindow, kHop, srate));
  AubioPtr<aubio_onset_t, del_aubio_onset> onset(new_aubio_onset("default", kWindow, kHop, srate));
  AubioPtr<aubio_pvoc_t, del_aubio_pvoc> pvoc(new_aubio_pvoc(kWindow, kHop));
  AubioPtr<aubio_specdesc_t, del_aubio_specdesc> centroid(new_aubio_specdesc("centroid", kWindow));
  AubioPtr<fvec_t, del_fvec> hop(new_fvec(kHop));
  AubioPtr<fvec_t, del_fvec> found(new_fvec(1));
  AubioPtr<fvec_t, del_fvec> value(new_fvec(1));
  AubioPtr<cvec_t, del_cvec> grain(new_cvec(kWindow));
  // If any aubio object could not be made, the result has only hopSeconds set; its empty tempo
  // makes mainBpm return 0.
  if (!tempo || !onset || !pvoc || !centroid || !hop || !found || !value || !grain) return out;
  aubio_onset_set_minioi_ms(onset.get(), 50);

  std::vector<float> centroids;
  std::vector<Onset> raw;
  // Samples after the last whole hop are left out, and a song shorter than one hop gives no
  // loudness, beats or onsets.
  const size_t hops = mono.size() / kHop;
  Progress progress("analysing", static_cast<double>(hops), static_cast<double>(mono.size()) / rate);
  // The aubio objects carry state from hop to hop, so the hops must be fed in order and without
  // gaps.
  for (size_t h = 0; h < hops; ++h) {
    double energy = 0;
    for (unsigned i = 0; i < kHop; ++i) {
      const float s = mono[h * kHop + i];
      hop->data[i] = s;
      energy += double{s} * s;
    }
    out.loudness.push_back(static_cast<float>(std::sqrt(energy / kHop)));
    aubio_pvoc_do(pvoc.get(), hop.get(), grain.get());
    aubio_specdesc_do(centroid.get(), grain.get(), value.get());
    centroids.push_back(value->data[0]);
    aubio_tempo_do(tempo.get(), hop.get(), found.get());
    // The tempo and onset detectors share found, so the beat has to be read before aubio_onset_do
    // overwrites it.
    if (found->data[0] != 0) out.beats.push_back(aubio_tempo_get_last_s(tempo.get()));
    aubio_onset_do(onset.get(), hop.get(), found.get());
    if (found->data[0] != 0)
      raw.push_back({aubio_onset_get_last_s(onset.get()), aubio_onset_get_descriptor(onset.get()), 0});
    if (h % 256 == 0) progress.update(static_cast<double>(h));
  }
  // Centroids are filled in only now because each needs hops that come after its onset.
  for (Onset& o : raw) {
    o.centroid = centroidAfter(centroids, o.seconds, out.hopSeconds, rate);
    out.onsets.push_back(o);
  }
  out.tempo = tempoSections(out.beats);
  return out;
}
