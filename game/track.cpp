// Starting a track: reset the play state, read the chart into the note list,
// start the music and the frame clock. A chart out of order ends the program.
#include <kelvara.h>

#include <sys/stat.h>

#include <cstdio>
#include <cwchar>
#include <new>

#include <device/files.h>
#include <device/window.h>

#include "chart.h"
#include "game.h"
#include "load_progress.h"
#include "notes.h"
#include "stage.h"

namespace {

// Formats a path into out[MAX_PATH]; an empty path when it would not fit, so
// that a cut path never names another file. One character of spare room
// tells a path of exactly MAX_PATH - 1 characters from a cut one.
template <typename... Arguments>
void formatPath(wchar_t (&out)[MAX_PATH], const wchar_t* format, Arguments... arguments) {
  wchar_t formatted[MAX_PATH + 1];
  if (wsprintfW(formatted, format, arguments...) > MAX_PATH - 1) {
    out[0] = L'\0';
    return;
  }
  std::wcscpy(out, formatted);
}

// Of a load's progress, the share that reading the chart stands for; making
// the notes is the rest.
constexpr double kReadShare = 0.8;
constexpr size_t kNotesBetweenProgress = 4096;

// The share of the chart file read so far, 0 when its size is unknown.
double shareRead(std::FILE* chart) {
  struct stat info {};
  if (fstat(fileno(chart), &info) != 0 || info.st_size <= 0) return 0;
  long at = std::ftell(chart);
  return at <= 0 ? 0 : static_cast<double>(at) / static_cast<double>(info.st_size);
}

// Appends a note for every event whose letter makes one, in file order.
// False, with the list left empty, when memory for the notes cannot be had.
bool appendNotes(NoteList& notes, const std::vector<ChartEvent>& events, LoadProgress& progress) {
  size_t count = 0;
  for (const ChartEvent& event : events) count += noteKindFor(event.letter) != NoteKind::None;
  try {
    notes.reserve(count);
  } catch (const std::bad_alloc&) {
    return false;
  }
  size_t made = 0;
  for (const ChartEvent& event : events) {
    NoteKind kind = noteKindFor(event.letter);
    if (kind == NoteKind::None) continue;
    Note* note = createNote(kind, event.tick);
    if (!note) {
      for (Note* kept : notes) delete kept;
      notes.clear();
      return false;
    }
    notes.push_back(note);
    if (++made % kNotesBetweenProgress == 0)
      progress.update(kReadShare + (1 - kReadShare) * static_cast<double>(made) / static_cast<double>(count));
  }
  return true;
}

// The track's music, started. The Game deletes it when the track ends; a
// window closed mid-track leaves it to the end of the process.
DSSound* startMusic(const wchar_t* path) {
  DSSound* music = new (std::nothrow) DSSound(path, gStage->hwnd, kMusicMessage);
  if (music) music->play();
  return music;
}

}  // namespace

bool Game::loadTrack(const wchar_t* name) {
  state = Playing;
  streakStartTick = 0;
  streak = 0;
  hitKind = 0;
  score = 0;
  multiplier = 1;
  animClock = kFlashIdle;

  wchar_t dir[MAX_PATH];
  getAppDir(dir);
  wchar_t stem[MAX_PATH];
  formatPath(stem, L"%s\\tracks\\%s", dir, name);
  wchar_t chartPath[MAX_PATH] = L"";
  if (stem[0]) formatPath(chartPath, L"%s.txt", stem);
  // A chart that cannot be opened reads as empty: the music alone plays.
  std::FILE* chart = chartPath[0] ? _wfopen(chartPath, L"r") : nullptr;

  for (Note* note : notes) delete note;
  notes.clear();

  LoadProgress progress;
  ChartReadResult read;
  bool enoughMemory = true;
  try {
    read = readChart(chart, [&] { progress.update(kReadShare * shareRead(chart)); });
  } catch (const std::bad_alloc&) {
    enoughMemory = false;
  }
  if (enoughMemory) enoughMemory = appendNotes(notes, read.events, progress);
  read.events = {};
  if (chart) std::fclose(chart);
  // Like a chart that cannot be read: the music plays alone.
  if (!enoughMemory) Display(L"Error in Track File: not enough memory for its notes");

  if (read.orderError) {
    wchar_t message[64];
    wsprintfW(message, L"Error in Track File: wrong note order on tick %d", read.errorTick);
    HWND window = gStage->hwnd;
    Display(message);
    // Destroying the window deletes this Game and the Stage: nothing of
    // either may be touched after it.
    DestroyWindow(window);
    return false;
  }

  wchar_t musicPath[MAX_PATH] = L"";
  if (stem[0]) formatPath(musicPath, L"%s.aac", stem);
  music = startMusic(musicPath);
  lastFrameTime = GetTickCount();
  return true;
}
