// Pause and resume during play, and what the game does when its window loses
// and regains the focus in each state.
#include <kelvara.h>

#include <device/window.h>

#include "game.h"
#include "stage.h"

void Game::pause() {
  // While Paused the field holds the time between the last frame and the pause.
  lastFrameTime = GetTickCount() - lastFrameTime;
  DirectShowPause();
  state = Paused;
}

void Game::resume() {
  DirectShowPlay();
  state = Playing;
  // Twice the offset: the first frame after resuming makes up the lost time twice.
  lastFrameTime = GetTickCount() - 2 * lastFrameTime;
  runFrame();
}

void Game::onFocusLost() {
  gStage->focusLost = true;
  if (state == Playing) {
    pause();
  } else if (state == StartMenu) {
    DirectShowPause();
  }
}

void Game::onFocusGained() {
  gStage->focusLost = false;
  runFrame();
  if (state == StartMenu) DirectShowPlay();
}
