// What aubio hears in a song: its beats and tempo, its onsets with their
// strength and brightness, and its loudness over time.
#pragma once

#include <vector>

struct Onset {
  double seconds;
  double strength;  // the onset detector's value where it fired
  double centroid;  // spectral centroid (Hz) over the 50 ms after it: low to high sounds
};

struct TempoSection {
  double start;  // seconds
  double bpm;
};

struct Analysis {
  std::vector<double> beats;  // seconds
  std::vector<Onset> onsets;
  std::vector<TempoSection> tempo;  // in time order; empty when no steady beat was found
  double hopSeconds = 0;
  std::vector<float> loudness;  // RMS of every hop

  // The tempo of the section that lasts longest, or 0 with no steady beat.
  double mainBpm(double songSeconds) const;
};

Analysis analyseSong(const std::vector<float>& mono, int rate);

// The beat period (seconds) over each interval between tracked beats, from
// the intervals around it; an interval may span several beats.
std::vector<double> beatPeriods(const std::vector<double>& beats);

// Steady stretches of the beat periods, a new one where the period changes
// by more than 4%.
std::vector<TempoSection> tempoSections(const std::vector<double>& beats);
