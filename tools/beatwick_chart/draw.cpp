// beatwick-chart draw: the chart as a picture, time running down columns of
// ten seconds each. Every column holds the music's loudness (when given) and
// the three lanes, shaded by how dense the notes are; a note is a bar across
// its lane in the lane's hit colour, a chord two bars joined by a white line.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "chart_notes.h"
#include "options.h"
#include "song.h"
#include "subcommands.h"

namespace {

// Draws a chart as a PNG in which time runs down columns set side by side. runDraw reads the chart
// and, when given, the music, places each note at its moment in the music, and takes the number of
// columns from whichever ends later. It then paints background, lanes, loudness and notes in that
// order, since later layers cover earlier ones. The layers line up because they share placeOf for
// time and laneX for lanes.
constexpr int kPixelsPerSecond = 50;
constexpr int64_t kColumnMs = 10000;
constexpr int kMargin = 16;
constexpr int kLoudnessWidth = 24;
constexpr int kLaneWidth = 24;
constexpr int kColumnGap = 16;
// 24 + 3 * 24 + 16 = 112 pixels from one column's left edge to the next.
constexpr int kColumnWidth = kLoudnessWidth + 3 * kLaneWidth + kColumnGap;
constexpr int kColumnHeight = static_cast<int>(kColumnMs / 1000 * kPixelsPerSecond);
constexpr int kNoteHeight = 4;
// Bounds the surface: 360 columns make it 40,336 pixels wide.
constexpr int kMaxColumns = 360;  // an hour
constexpr int64_t kDensityBlockMs = 2500;
constexpr double kDensestShown = 6.0;  // notes per second drawn at full shade

struct Rgb {
  Uint8 r, g, b;
};
constexpr Rgb kBackground{24, 24, 28};
constexpr Rgb kLoudness{150, 150, 160};
constexpr Rgb kChordLine{255, 255, 255};
constexpr Rgb kSecondMark{70, 70, 80};
// The hit flash colours: green left, red middle, blue right.
constexpr Rgb kLaneColours[3] = {{40, 210, 60}, {230, 50, 50}, {60, 110, 250}};

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// SDL_FillRect clips to the surface, so a bar reaching over the edge is cut, not written outside
// the pixels.
void fill(SDL_Surface* s, int x, int y, int w, int h, Rgb c) {
  SDL_Rect r{x, y, w, h};
  SDL_FillRect(s, &r, SDL_MapRGB(s->format, c.r, c.g, c.b));
}

struct Place {
  int x;  // the column's left edge
  int y;
};

// ms must not be negative. 12,340 ms falls in column 1, 2,340 ms down: x = 16 + 112 = 128 and y =
// 16 + 117 = 133.
Place placeOf(int64_t ms) {
  const int column = static_cast<int>(ms / kColumnMs);
  return {kMargin + column * kColumnWidth,
          kMargin + static_cast<int>((ms % kColumnMs) * kPixelsPerSecond / 1000)};
}

// column is the left edge in pixels, as in Place::x, not a column number.
int laneX(int column, int lane) {
  return column + kLoudnessWidth + lane * kLaneWidth;
}

void drawLanes(SDL_Surface* s, const std::vector<int64_t>& moments, int columns) {
  // A column holds exactly four blocks of 2.5 s, so no block crosses into the next column and one
  // rectangle a lane is enough.
  const int64_t blocks = columns * kColumnMs / kDensityBlockMs;
  std::vector<int> counts(static_cast<size_t>(blocks));
  for (int64_t m : moments) {
    // The sign needs its own test: division rounds towards zero, so -1 would otherwise count in
    // block 0. Moments past the last column would index beyond counts.
    if (m >= 0 && m / kDensityBlockMs < blocks) ++counts[static_cast<size_t>(m / kDensityBlockMs)];
  }
  for (int64_t b = 0; b < blocks; ++b) {
    const double perSecond = counts[static_cast<size_t>(b)] * 1000.0 / kDensityBlockMs;
    // 15 notes in one block are 6 a second and reach full shade; denser blocks look the same.
    const double density = std::min(1.0, perSecond / kDensestShown);
    const Place p = placeOf(b * kDensityBlockMs);
    const int h = static_cast<int>(kDensityBlockMs * kPixelsPerSecond / 1000);
    for (int lane = 0; lane < 3; ++lane) {
      // Runs from 36 to 96, and blue to 108, so the sums stay within a Uint8.
      const Uint8 shade = static_cast<Uint8>(36 + density * 60);
      fill(s, laneX(p.x, lane) + 1, p.y, kLaneWidth - 2, h, {shade, shade, static_cast<Uint8>(shade + 12)});
    }
  }
  // The marks start 20 pixels into the column, while loudness bars are at most 18 wide, so the two
  // never overlap.
  for (int64_t second = 0; second < columns * kColumnMs; second += 1000) {
    const Place p = placeOf(second);
    fill(s, p.x + kLoudnessWidth - 4, p.y, 3, 1, kSecondMark);
  }
}

// Bit n of lanesOf's mask stands for lane n, counted from the left. The caller passes only moments
// inside the drawn columns.
void drawNote(SDL_Surface* s, const ChartNote& note, int64_t moment) {
  const Place p = placeOf(moment);
  const unsigned lanes = lanesOf(note.kind);
  int first = -1;
  int last = -1;
  for (int lane = 0; lane < 3; ++lane) {
    if ((lanes & (1u << lane)) == 0) continue;
    // Starts half a bar higher, so that the bar's middle lies on the moment.
    fill(s, laneX(p.x, lane) + 2, p.y - kNoteHeight / 2, kLaneWidth - 4, kNoteHeight, kLaneColours[lane]);
    if (first < 0) first = lane;
    last = lane;
  }
  // A single note has first equal to last and gets no line.
  if (first != last) {
    // Runs from lane centre to lane centre: for lanes 0 and 2, from 36 to 84 pixels into the
    // column.
    const int from = laneX(p.x, first) + kLaneWidth / 2;
    fill(s, from, p.y, laneX(p.x, last) + kLaneWidth / 2 - from, 1, kChordLine);
  }
}

// One bar a pixel row: the loudest sample's RMS over the row's time.
void drawLoudness(SDL_Surface* s, const Song& song, int columns) {
  const std::vector<float> mono = song.mono();
  const size_t perRow = kSongRate / kPixelsPerSecond;
  std::vector<float> rows;
  for (size_t at = 0; at < mono.size(); at += perRow) {
    double sum = 0;
    // The last row may hold fewer samples, so the mean below divides by end - at, which is at
    // least 1.
    const size_t end = std::min(mono.size(), at + perRow);
    for (size_t i = at; i < end; ++i) sum += double{mono[i]} * mono[i];
    rows.push_back(static_cast<float>(std::sqrt(sum / static_cast<double>(end - at))));
  }
  const float loudest = rows.empty() ? 0 : *std::max_element(rows.begin(), rows.end());
  // Silent or empty music has no loudest row to scale by, and the division below would be by zero.
  if (loudest <= 0) return;
  for (size_t row = 0; row < rows.size(); ++row) {
    const int64_t ms = static_cast<int64_t>(row) * 1000 / kPixelsPerSecond;
    if (ms >= columns * kColumnMs) break;
    const Place p = placeOf(ms);
    // Widths are relative to this song's loudest row, so a quiet recording fills the strip as well
    // as a loud one.
    fill(s, p.x, p.y, static_cast<int>(rows[row] / loudest * (kLoudnessWidth - 6)), 1, kLoudness);
  }
}

int usage(const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "beatwick-chart draw: %s\n", problem.c_str());
  std::fprintf(stderr, "usage: beatwick-chart draw FILE [--music MUSIC] --out FILE.png\n");
  return 2;
}

}  // namespace

int runDraw(int argc, char** argv) {
  const ParsedArgs args = parseArgs(argc, argv, {"--music", "--out"}, {});
  if (!args.error.empty()) return usage(args.error);
  if (args.plain.size() != 1) return usage("one chart to draw");
  const char* out = optionValue(args, "--out");
  if (!out) return usage("no --out FILE.png");
  const char* file = args.plain[0];
  ChartReadResult chart;
  if (int error = readChartFile(file, chart); error != 0) {
    std::fprintf(stderr, "beatwick-chart: cannot read %s: %s\n", file, std::strerror(error));
    return 2;
  }
  Song song;
  const char* music = optionValue(args, "--music");
  if (music) {
    if (std::string error = decodeSong(music, song); !error.empty()) {
      std::fprintf(stderr, "beatwick-chart draw: %s: %s\n", music, error.c_str());
      return 2;
    }
  }
  const std::vector<ChartNote> notes = notesOf(chart);
  std::vector<int64_t> moments;
  int64_t end = static_cast<int64_t>(song.seconds() * 1000);
  for (const ChartNote& note : notes) {
    // Widened before the addition, so that the sum is made in 64 bits.
    moments.push_back(int64_t{note.tick} + kHitCentreMs);
    end = std::max(end, moments.back());
  }
  // A moment at exactly 10,000 ms already belongs to the second column, hence the + 1 after the
  // division.
  int64_t columns64 = end / kColumnMs + 1;
  if (columns64 > kMaxColumns) {
    std::fprintf(stderr, "beatwick-chart draw: %s runs past an hour; only its first hour is drawn\n", file);
    columns64 = kMaxColumns;
  }
  const int columns = static_cast<int>(columns64);
  // The gap after the last column is taken off again: three columns give 32 + 336 - 16 = 352
  // pixels.
  SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, 2 * kMargin + columns * kColumnWidth - kColumnGap,
                                                    2 * kMargin + kColumnHeight, 24, SDL_PIXELFORMAT_RGB24),
                     SDL_FreeSurface);
  if (!surface) {
    std::fprintf(stderr, "beatwick-chart draw: %s\n", SDL_GetError());
    return 1;
  }
  fill(surface.get(), 0, 0, surface->w, surface->h, kBackground);
  drawLanes(surface.get(), moments, columns);
  if (music) drawLoudness(surface.get(), song, columns);
  for (size_t i = 0; i < notes.size(); ++i) {
    // Notes before the music's start have no place in the picture, and notes beyond the capped
    // columns would fall outside it.
    if (moments[i] >= 0 && moments[i] < columns * kColumnMs) drawNote(surface.get(), notes[i], moments[i]);
  }
  if (IMG_SavePNG(surface.get(), out) != 0) {
    std::fprintf(stderr, "beatwick-chart draw: cannot write %s: %s\n", out, SDL_GetError());
    return 1;
  }
  std::printf("%s: %d x %d, %s over %d columns of 10 s\n", out, surface->w, surface->h,
              countOf(static_cast<int64_t>(notes.size()), "note", "notes").c_str(), columns);
  // The picture is written even for a chart with an order error; the exit code still reports the
  // error.
  return chart.orderError ? 1 : 0;
}
