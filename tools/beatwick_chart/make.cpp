// beatwick-chart make: a song in, a track out. Decodes the song, lets aubio
// find its beats and onsets, writes DIR/track1.txt and DIR/track1.aac, and
// reads the chart back through the checker before it says it is done.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "analysis.h"
#include "chart_maker.h"
#include "chart_notes.h"
#include "check.h"
#include "options.h"
#include "song.h"
#include "subcommands.h"

namespace {

// Makes a chart and its music file from one song. runMake checks the options and the target first,
// then decodes, analyses and makes notes, and touches the disk only once there are notes to write.
// writeMusic and writeText each fill a ".part" file and rename it into place. The finished chart
// is then read back and checked, and the exit code depends on the result.
int usage(const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "beatwick-chart make: %s\n", problem.c_str());
  std::fprintf(
      stderr,
      "usage: beatwick-chart make MUSIC [--out DIR] [--level easy|normal|hard] [--seed N] [--force]\n");
  return 2;
}

// Leaves level alone when the name is unknown.
bool parseLevel(const char* text, Level& level) {
  const std::pair<const char*, Level> levels[] = {
      {"easy", Level::Easy}, {"normal", Level::Normal}, {"hard", Level::Hard}};
  for (auto [name, value] : levels) {
    if (std::strcmp(text, name) == 0) {
      level = value;
      return true;
    }
  }
  return false;
}

// Anything at that path counts, a directory too.
bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// Writes beside the target and renames over it, so a failed write never
// leaves half a file where a whole one was.
std::string writeText(const std::string& path, const std::string& text) {
  // Being in the same directory keeps both names on one file system, which rename needs.
  const std::string temporary = path + ".part";
  std::FILE* file = std::fopen(temporary.c_str(), "w");
  if (!file) return std::strerror(errno);
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose comes first so that the file is closed even after a short write. It also flushes the
  // buffer, so a full disk may show only here; the rename happens only if both steps succeeded.
  if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    // Taken before remove, which may change errno.
    std::string error = std::strerror(errno);
    std::remove(temporary.c_str());
    return error;
  }
  return "";
}

std::string writeMusic(const std::string& path, const Song& song) {
  const std::string temporary = path + ".part";
  // The ".part" ending does not confuse FFmpeg, because openEncoding names the ADTS format itself.
  std::string error = encodeAac(song, temporary.c_str());
  if (error.empty() && std::rename(temporary.c_str(), path.c_str()) != 0) error = std::strerror(errno);
  if (!error.empty()) std::remove(temporary.c_str());
  return error;
}

}  // namespace

int runMake(int argc, char** argv) {
  const ParsedArgs args = parseArgs(argc, argv, {"--out", "--level", "--seed"}, {"--force"});
  if (!args.error.empty()) return usage(args.error);
  if (args.plain.size() != 1) return usage(args.plain.empty() ? "no song given" : "one song at a time");
  const char* music = args.plain[0];
  const std::string dir = optionValue(args, "--out") ? optionValue(args, "--out") : ".";
  Level level = Level::Normal;
  const char* levelName = optionValue(args, "--level") ? optionValue(args, "--level") : "normal";
  if (!parseLevel(levelName, level)) return usage(std::string("no level ") + levelName);
  int64_t seed = 1;
  // The upper bound lets the later casts to uint32_t keep the whole value.
  if (const char* text = optionValue(args, "--seed"); text && !parseNumber(text, 0, UINT32_MAX, seed)) {
    return usage(std::string("bad seed ") + text);
  }
  const std::string chartPath = dir + "/track1.txt";
  const std::string musicPath = dir + "/track1.aac";
  // One of the two files is enough to stop. Asking before the decode spares the user a long wait
  // for a refusal.
  if (!hasFlag(args, "--force") && (exists(chartPath) || exists(musicPath))) {
    std::fprintf(stderr, "beatwick-chart make: %s already holds a track; --force writes over it\n",
                 dir.c_str());
    return 1;
  }

  Song song;
  if (std::string error = decodeSong(music, song); !error.empty()) {
    std::fprintf(stderr, "beatwick-chart make: %s: %s\n", music, error.c_str());
    return 2;
  }
  const Analysis analysis = analyseSong(song.mono(), kSongRate);
  const std::vector<MadeNote> notes = makeNotes(analysis, song.seconds(), level, static_cast<uint32_t>(seed));
  // Returns before mkdir, so a song without notes leaves neither directory nor files behind.
  if (notes.empty()) {
    std::fprintf(stderr,
                 "beatwick-chart make: %s: no onsets to put notes on (is it silent?); nothing written\n",
                 music);
    return 1;
  }
  const std::string text =
      chartText(notes, analysis, song.seconds(), music, levelName, static_cast<uint32_t>(seed));
  // Makes only the last part of the path; a missing parent is an error. EEXIST is the normal case
  // of writing into a directory that is already there.
  if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "beatwick-chart make: cannot make %s: %s\n", dir.c_str(), std::strerror(errno));
    return 1;
  }
  // Music goes first: if encoding fails, the chart file has not been touched.
  if (std::string error = writeMusic(musicPath, song); !error.empty()) {
    std::fprintf(stderr, "beatwick-chart make: cannot write %s: %s\n", musicPath.c_str(), error.c_str());
    return 1;
  }
  if (std::string error = writeText(chartPath, text); !error.empty()) {
    std::fprintf(stderr, "beatwick-chart make: cannot write %s: %s\n", chartPath.c_str(), error.c_str());
    return 1;
  }
  // The chart as the game reads it must be clean; anything else is a fault here.
  ChartReadResult chart;
  readChartFile(chartPath.c_str(), chart);
  const std::vector<Diagnostic> diagnostics = checkChart(chart);
  // The files stay in place whatever is reported here.
  for (const Diagnostic& d : diagnostics) printDiagnostic(stderr, chartPath, d, false);

  const double bpm = analysis.mainBpm(song.seconds());
  int chords = 0;
  for (const MadeNote& note : notes) chords += isChord(noteKindFor(note.letter)) ? 1 : 0;
  if (bpm > 0) {
    std::printf("tempo %.1f BPM, ", bpm);
  } else {
    std::printf("no steady beat, ");
  }
  std::printf("%s (%s) from %s in %.1f s\nwrote %s and %s\n",
              countOf(static_cast<int64_t>(notes.size()), "note", "notes").c_str(),
              countOf(chords, "chord", "chords").c_str(),
              countOf(static_cast<int64_t>(analysis.onsets.size()), "onset", "onsets").c_str(),
              song.seconds(), chartPath.c_str(), musicPath.c_str());
  // A warning is enough for exit code 1, not just an error.
  return diagnostics.empty() ? 0 : 1;
}
