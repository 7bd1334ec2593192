// A Game on a headless device for the gameplay tests: a temporary program
// folder with the gameplay fixture images and music, a plain window, the
// play images loaded, and helpers to place notes and read the blit trace.
#pragma once

#include <gtest/gtest.h>

#include <kelvara.h>

#include <device/testing.h>
#include <device/window.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "game.h"
#include "notes.h"
#include "stage.h"
#include "support/game_app.h"

namespace play {

namespace fs = std::filesystem;

inline LRESULT plainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

class PlayFixture : public test_support::AppSession {
 public:
  // A device with a width x height screen and a Game showing its start menu.
  PlayFixture(int width, int height) : AppSession(fs::path(BEATWICK_FIXTURES) / "charts/app", width, height) {
    fs::create_directories(app() / "tracks");
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = plainWindowProc;
    windowClass.lpszClassName = L"PlayTest";
    RegisterClassW(&windowClass);
    window_ = CreateWindowExW(0, L"PlayTest", L"PlayTest", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                              nullptr, nullptr, nullptr, nullptr);
    game_ = new Game(window_);
    gGame = game_;
  }

  ~PlayFixture() { finish(); }

  // Swaps to the play images and loads tracks/track1.txt holding `chart`.
  bool play(const std::string& chart) {
    std::ofstream(app() / "tracks/track1.txt") << chart;
    gStage->releaseMenuImages();
    gStage->loadPlayImages();
    return game_->loadTrack(L"track1");
  }

  // Gives back what the program keeps, deletes the Game (which flushes the
  // log) and returns log.txt.
  std::string finish() {
    if (game_) {
      test_support::releaseKept();
      delete game_;
      game_ = nullptr;
      gGame = nullptr;
    }
    if (window_ && IsWindow(window_)) DestroyWindow(window_);
    window_ = nullptr;
    return log();
  }

  Game& game() { return *game_; }
  Stage& stage() { return *gStage; }
  HWND window() const { return window_; }

  // Replaces the note list with `notes`, in order.
  void setNotes(std::vector<Note*> notes) {
    for (Note* note : game_->notes) delete note;
    game_->notes = std::move(notes);
  }

  std::vector<int> ticks() const {
    std::vector<int> out;
    for (Note* note : game_->notes) out.push_back(note->getTick());
    return out;
  }

  // A playfield y (layout units, without the offset) on this screen.
  double unitsY(double y) const { return gStage->yOffset + y; }

 private:
  HWND window_ = nullptr;
  Game* game_ = nullptr;
};

// Records the device calls from now on, forgetting earlier ones.
inline void traceFromHere() {
  device::testing::clearTrace();
  device::testing::startTrace();
}

// One traced blit from a picture: destination and source rectangles.
struct Blit {
  RECT dest;
  RECT src;
  bool operator==(const Blit& other) const {
    auto same = [](const RECT& a, const RECT& b) {
      return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    return same(dest, other.dest) && same(src, other.src);
  }
};

inline std::ostream& operator<<(std::ostream& out, const Blit& b) {
  return out << "dest {" << b.dest.left << "," << b.dest.top << "," << b.dest.right << "," << b.dest.bottom
             << "} src {" << b.src.left << "," << b.src.top << "," << b.src.right << "," << b.src.bottom
             << "}";
}

// A blit of `w` x `h` pixels at x, y from the source rectangle.
inline Blit blit(int x, int y, int w, int h, RECT src) {
  return {{x, y, x + w, y + h}, src};
}

// The blits with a source rectangle recorded since the trace was started or
// cleared (the erase's fill and the present's whole-surface copy have none).
inline std::vector<Blit> pictureBlits() {
  std::vector<Blit> out;
  for (const std::string& line : device::testing::traceCalls("Blt(")) {
    size_t dest = line.find("dest={");
    size_t src = line.find("src={");
    if (dest == std::string::npos || src == std::string::npos) continue;
    Blit b{};
    if (std::sscanf(line.c_str() + dest, "dest={%d,%d,%d,%d}", &b.dest.left, &b.dest.top, &b.dest.right,
                    &b.dest.bottom) != 4 ||
        std::sscanf(line.c_str() + src, "src={%d,%d,%d,%d}", &b.src.left, &b.src.top, &b.src.right,
                    &b.src.bottom) != 4)
      continue;
    out.push_back(b);
  }
  return out;
}

// Source rectangles of the fixture pictures (tests/fixtures/charts): each
// picture has its own height.
inline RECT leftSingle() {
  return {0, 0, 120, 120};
}
inline RECT leftChord() {
  return {120, 0, 240, 120};
}
inline RECT middleSingle() {
  return {0, 0, 100, 100};
}
inline RECT middleChord() {
  return {100, 0, 200, 100};
}
inline RECT rightSingle() {
  return {0, 0, 80, 80};
}
inline RECT rightChord() {
  return {80, 0, 160, 80};
}
inline RECT scoreDigit(int d) {
  return {18 * d, 0, 18 * d + 18, 26};
}
inline RECT streakDigit(int d) {
  return {18 * d, 0, 18 * d + 18, 24};
}
inline RECT badge() {
  return {0, 0, 32, 32};
}
inline RECT background() {
  return {0, 0, 240, 400};
}
// Strip frames: green strips are 800 high, red 400, blue 200.
inline RECT flashFrame(int frame, int height) {
  return {480 * frame, 0, 480 * frame + 480, height};
}

// A note of kind `Kind` with its heads' top edge at playfield y (units,
// without the screen's offset).
template <typename Kind>
Note* noteAt(int tick, double y) {
  Note* note = new Kind(tick);
  note->y = gStage->yOffset + y;
  return note;
}

}  // namespace play
