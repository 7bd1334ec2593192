// The Stage: the game's display context. Screen size, layout scale and offset,
// the touch points, the focus flag, and the two image sets (start menu and
// playfield), of which one is loaded at a time.
#pragma once

#include <cstdint>

#include <device/types.h>

class DDImage;
class Game;

// Layout offset in units for a screen shape: `square` when width equals height,
// `tall` when (5 * width) / 3 equals height (3:5 portrait), 0 otherwise.
int shapeOffset(int width, int height, int square, int tall);

struct StageGeometry {
  int32_t scale;
  int32_t yOffset;
};
StageGeometry stageGeometry(int width, int height);

class Stage {
 public:
  // Reads the screen size and resets the touch points; loads no image.
  Stage(HWND window, Game* owner);
  // Releases nothing: the set loaded at the end stays loaded.
  ~Stage() = default;
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  // Loading does not release first: the callers release the other set before.
  void loadMenuImages();
  void releaseMenuImages();
  void loadPlayImages();
  void releasePlayImages();

  HWND hwnd;
  Game* game;
  int32_t width;
  int32_t height;
  int32_t scale;
  int32_t yOffset;
  int32_t touchX = -1;
  int32_t touchY = -1;
  int32_t downX = -1;
  int32_t downY = -1;
  bool focusLost = false;
  DDImage* menuBackground = nullptr;
  DDImage* playButton = nullptr;
  DDImage* optionsButton = nullptr;
  DDImage* exitButton = nullptr;
  DDImage* playPressed = nullptr;
  DDImage* optionsPressed = nullptr;
  DDImage* exitPressed = nullptr;
  DDImage* playBackground = nullptr;
  DDImage* greenAnimation = nullptr;
  DDImage* redAnimation = nullptr;
  DDImage* blueAnimation = nullptr;
  DDImage* leftNote = nullptr;
  DDImage* middleNote = nullptr;
  DDImage* rightNote = nullptr;
  DDImage* numbers = nullptr;
  DDImage* streakNumbers = nullptr;
  DDImage* multiplierImage = nullptr;
};

// Formats `pattern`, whose one "%s" takes `dir`, into out[MAX_PATH]. False,
// with out empty, when the path would not fit.
bool formatPath(wchar_t* out, const wchar_t* pattern, const wchar_t* dir);
// True when every path the game builds from the program's folder fits.
bool appPathsFit();
