// The start menu: the background, the three buttons sliding up into place
// during the first second, their pressed images and the version line, and
// the Play and Exit actions on touch-up.
#include "menu.h"

#include <kelvara.h>

#include <algorithm>

#include "game.h"
#include "stage.h"

namespace {

struct MenuButton {
  DDImage* Stage::*image;
  DDImage* Stage::*pressed;
};

constexpr MenuButton kButtons[kMenuButtons] = {
    {&Stage::playButton, &Stage::playPressed},
    {&Stage::optionsButton, &Stage::optionsPressed},
    {&Stage::exitButton, &Stage::exitPressed},
};

constexpr int kPlay = 0;
constexpr int kExit = 2;

bool insideBox(int px, int py, const Box& box) {
  return ::insideBox(px, py, box.x, box.y, box.w, box.h);
}

void drawInto(DDImage* image, const Box& box) {
  if (image) image->draw(box.x, box.y, box.w, box.h);
}

}  // namespace

int menuOffset(int width, int height) {
  return shapeOffset(width, height, -80, 60);
}

int menuSlideThreshold(int i) {
  return (2000 - 1000 * i) / 3;
}

int menuButtonTop(int i, int c, int m, int height) {
  const int rest = m + 100 + 54 * i;
  const int threshold = menuSlideThreshold(i);
  if (c <= threshold) return rest;
  const int64_t r = static_cast<int64_t>(c) - threshold;
  if (r > 83) return static_cast<int>((r - 83) * height / 250 + m + 95 + 54 * i);
  return rest - static_cast<int>((5 * r) / 83);
}

Box menuButtonBox(int i, int m, int scale) {
  return {28 * scale, (m + 100 + 54 * i) * scale, 186 * scale, 49 * scale};
}

void Game::drawMenu(uint32_t dt) {
  Stage& stage = *gStage;
  const int s = stage.scale;
  const int m = menuOffset(stage.width, stage.height);
  const int c = animClock;
  drawInto(stage.menuBackground, {0, 0, stage.width, stage.height});
  for (int i = 0; i < kMenuButtons; ++i) {
    const int top = menuButtonTop(i, c, m, stage.height);
    drawInto(stage.*kButtons[i].image, {28 * s, top * s, 186 * s, 49 * s});
  }
  animClock = static_cast<int32_t>(std::max<int64_t>(0, static_cast<int64_t>(c) - dt));
  for (int i = 0; i < kMenuButtons; ++i) {
    const Box box = menuButtonBox(i, m, s);
    if (insideBox(stage.downX, stage.downY, box) && insideBox(stage.touchX, stage.touchY, box))
      drawInto(stage.*kButtons[i].pressed, box);
  }
  DDprintText(stage.width / 2, stage.height - 15 * s, L"Version 0.31", 0xc8c8c8, nullptr);
}

bool Game::onMenuTouchUp(int x, int y) {
  Stage& stage = *gStage;
  const int m = menuOffset(stage.width, stage.height);
  // The touch-down point and the touch-up point decide; Options has no action.
  auto released = [&](int i) {
    const Box box = menuButtonBox(i, m, stage.scale);
    return insideBox(stage.downX, stage.downY, box) && insideBox(x, y, box);
  };
  if (released(kPlay)) {
    stage.releaseMenuImages();
    stage.loadPlayImages();
    // On a chart error the window, the Game and the Stage are already gone.
    return loadTrack(L"track1");
  }
  if (released(kExit)) state = Credits;
  return true;
}
