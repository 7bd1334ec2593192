// The Stage: screen geometry from the device's metrics, and loading and
// releasing the start menu and playfield image sets from graphics\ beside
// the program.
#include "stage.h"

#include <kelvara.h>

#include <device/files.h>
#include <device/window.h>

#include <cwchar>
#include <new>

namespace {

struct ImageSlot {
  DDImage* Stage::*field;
  const wchar_t* pattern;
};

// Load order of each set.
constexpr ImageSlot kMenuSet[] = {
    {&Stage::menuBackground, L"%s\\graphics\\startmenu.jpg"},
    {&Stage::playButton, L"%s\\graphics\\play.bmp"},
    {&Stage::playPressed, L"%s\\graphics\\play_pressed.bmp"},
    {&Stage::optionsButton, L"%s\\graphics\\options.bmp"},
    {&Stage::optionsPressed, L"%s\\graphics\\options_pressed.bmp"},
    {&Stage::exitButton, L"%s\\graphics\\exit.bmp"},
    {&Stage::exitPressed, L"%s\\graphics\\exit_pressed.bmp"},
};

constexpr ImageSlot kPlaySet[] = {
    {&Stage::playBackground, L"%s\\graphics\\background.jpg"},
    {&Stage::greenAnimation, L"%s\\graphics\\green_animation.jpg"},
    {&Stage::redAnimation, L"%s\\graphics\\red_animation.jpg"},
    {&Stage::blueAnimation, L"%s\\graphics\\blue_animation.jpg"},
    {&Stage::middleNote, L"%s\\graphics\\middlenote.bmp"},
    {&Stage::leftNote, L"%s\\graphics\\leftnote.bmp"},
    {&Stage::rightNote, L"%s\\graphics\\rightnote.bmp"},
    {&Stage::numbers, L"%s\\graphics\\numbers.bmp"},
    {&Stage::streakNumbers, L"%s\\graphics\\numbers_streak.bmp"},
    {&Stage::multiplierImage, L"%s\\graphics\\multiplier.bmp"},
};

// The log, the intro music and the one track's files.
constexpr const wchar_t* kOtherPaths[] = {
    L"%s\\log.txt",
    L"%s\\tracks\\intro.aac",
    L"%s\\tracks\\track1.txt",
    L"%s\\tracks\\track1.aac",
};

template <size_t N>
void loadSet(Stage& stage, const ImageSlot (&set)[N]) {
  wchar_t dir[MAX_PATH] = {};
  getAppDir(dir);
  for (const ImageSlot& slot : set) {
    wchar_t path[MAX_PATH];
    // A folder too long for the path is refused at start-up; an empty path
    // here still gives an image object that reports its failed load.
    if (!formatPath(path, slot.pattern, dir)) path[0] = L'\0';
    stage.*slot.field = new (std::nothrow) DDImage(path);
  }
}

template <size_t N>
void releaseSet(Stage& stage, const ImageSlot (&set)[N]) {
  for (const ImageSlot& slot : set) {
    delete (stage.*slot.field);
    stage.*slot.field = nullptr;
  }
}

}  // namespace

int shapeOffset(int width, int height, int square, int tall) {
  if (width == height) return square;
  // Compared in 64 bits so that no screen width can overflow the product.
  if ((5 * static_cast<int64_t>(width)) / 3 == height) return tall;
  return 0;
}

StageGeometry stageGeometry(int width, int height) {
  return {width / 240, shapeOffset(width, height, -80, 80)};
}

bool formatPath(wchar_t* out, const wchar_t* pattern, const wchar_t* dir) {
  // One character more than a path may hold tells a cut result from a full one.
  wchar_t wide[MAX_PATH + 1];
  const int length = wnsprintfW(wide, MAX_PATH + 1, pattern, dir);
  out[0] = L'\0';
  if (length <= 0 || length >= MAX_PATH) return false;
  wmemcpy(out, wide, length + 1);
  return true;
}

Stage::Stage(HWND window, Game* owner)
    : hwnd(window), game(owner), width(GetSystemMetrics(SM_CXSCREEN)), height(GetSystemMetrics(SM_CYSCREEN)) {
  const StageGeometry geometry = stageGeometry(width, height);
  scale = geometry.scale;
  yOffset = geometry.yOffset;
}

void Stage::loadMenuImages() {
  loadSet(*this, kMenuSet);
}
void Stage::releaseMenuImages() {
  releaseSet(*this, kMenuSet);
}
void Stage::loadPlayImages() {
  loadSet(*this, kPlaySet);
}
void Stage::releasePlayImages() {
  releaseSet(*this, kPlaySet);
}

bool appPathsFit() {
  wchar_t dir[MAX_PATH] = {};
  getAppDir(dir);
  wchar_t path[MAX_PATH];
  for (const ImageSlot& slot : kMenuSet)
    if (!formatPath(path, slot.pattern, dir)) return false;
  for (const ImageSlot& slot : kPlaySet)
    if (!formatPath(path, slot.pattern, dir)) return false;
  for (const wchar_t* pattern : kOtherPaths)
    if (!formatPath(path, pattern, dir)) return false;
  return true;
}
