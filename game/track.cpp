// Starting a track: reset the play state, read the chart into the note list,
// start the music and the frame clock. A chart out of order ends the program.
#include <kelvara.h>

#include <cstdio>
#include <cwchar>
#include <new>

#include <device/files.h>
#include <device/window.h>

#include "chart.h"
#include "game.h"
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

// Appends a note for every event whose letter makes one, in file order.
void appendNotes(std::vector<Note*>& notes, const std::vector<ChartEvent>& events) {
  for (const ChartEvent& event : events) {
    if (Note* note = createNote(noteKindFor(event.letter), event.tick)) notes.push_back(note);
  }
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

  ChartReadResult read = readChart(chart);
  appendNotes(notes, read.events);
  if (chart) std::fclose(chart);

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
  music = new (std::nothrow) DSSound(musicPath, gStage->hwnd, kMusicMessage);
  if (music) music->play();
  lastFrameTime = GetTickCount();
  return true;
}
