// The Game: construction and teardown, the screen-state machine driven by
// the key, touch and music handlers, and the skeleton of every frame.
#include "game.h"

#include <kelvara.h>

#include <device/com.h>
#include <device/files.h>
#include <device/window.h>

#include <new>

#include "notes.h"
#include "playfield_model.h"
#include "stage.h"

namespace {

constexpr WPARAM kVolumeUp = 117;    // VK_F6
constexpr WPARAM kVolumeDown = 118;  // VK_F7
constexpr WPARAM kQuit = 115;        // VK_F4
constexpr WPARAM kQuitAlt = 229;
constexpr LONG kEndOfStream = 1;  // EC_COMPLETE

}  // namespace

uint32_t frameRate(uint32_t dt) {
  // Widened so that the largest dt cannot wrap the divisor to zero.
  return static_cast<uint32_t>(1000 / (static_cast<uint64_t>(dt) + 1));
}

bool inBackZone(int x, int y, int width, int scale) {
  return x >= width - 20 * scale && y <= 20 * scale;
}

bool inPauseZone(int x, int y, int width, int height, int scale) {
  const int k = shapeOffset(width, height, 0, 80);
  return 175 * scale < x && x < 220 * scale && (k + 50) * scale < y && y < (k + 120) * scale;
}

Game::Game(HWND window) {
  // One reading of the program's folder serves the log and the intro music.
  wchar_t dir[MAX_PATH] = {};
  getAppDir(dir);
  wchar_t path[MAX_PATH];
  formatPath(path, L"%s\\log.txt", dir);
  logger = new (std::nothrow) Logger(path);
  if (logger) logger->log(L"Initialization\n");
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  AllKeys(TRUE);
  displayReady = DirectDrawInit(window) == 0;
  gStage = new Stage(window, this);
  state = StartMenu;
  // Without a display no image may be made; the entry then ends the program.
  if (displayReady) {
    gStage->loadMenuImages();
    formatPath(path, L"%s\\tracks\\intro.aac", dir);
    // The graph is module-wide and outlives the object: the intro plays on
    // until the next DSSound replaces it.
    DSSound intro(path, gStage->hwnd, kMusicMessage);
    intro.play();
  }
  animClock = 1000;
  lastFrameTime = GetTickCount();
  ledCountdown = 0;
}

Game::~Game() {
  if (logger) logger->log(L"Exiting...");
  delete gStage;
  gStage = nullptr;
  delete logger;
  logger = nullptr;
  for (Note* note : notes) delete note;
  notes.clear();
  DirectShowDeInit();
  DirectDrawDeInit();
  AllKeys(FALSE);
  CoUninitialize();
  notes.shrink_to_fit();
}

void Game::runFrame() {
  if (state == Paused || gStage->focusLost || !displayReady) return;
  EraseScreen();
  const uint32_t now = GetTickCount();
  const uint32_t dt = now - lastFrameTime;
  countDownLed(dt);
  switch (state) {
    case Credits:
      drawCredits();
      break;
    case StartMenu:
      drawMenu(dt);
      break;
    case Playing:
      drawPlayfield(dt);
      break;
    case Paused:
      break;
  }
  drawFrameRate(dt);
  FlipScreen();
  lastFrameTime = now;
}

void Game::countDownLed(uint32_t dt) {
  if (ledCountdown == 0) return;
  const int64_t left = static_cast<int64_t>(ledCountdown) - dt;
  if (left > 0) {
    ledCountdown = static_cast<int32_t>(left);
    return;
  }
  ledCountdown = 0;
  stopLed(1);
}

void Game::drawFrameRate(uint32_t dt) {
  wchar_t text[20];
  wsprintfW(text, L"%d", static_cast<int>(frameRate(dt)));
  DDprintText(gStage->width - 17 * gStage->scale, 2 * gStage->scale, text, 0x969696, nullptr);
}

void Game::returnToMenu() {
  DirectShowStop();
  leaveTrack();
}

void Game::leaveTrack() {
  gStage->releasePlayImages();
  delete music;
  music = nullptr;
  gStage->loadMenuImages();
  state = StartMenu;
  // The buttons stand at rest at once after a track.
  animClock = 0;
}

void Game::onKeyDown(WPARAM key) {
  if (key == kVolumeUp) return IncreaseVolume();
  if (key == kVolumeDown) return DecreaseVolume();
  if (key == kQuit || key == kQuitAlt) {
    if (state == StartMenu) {
      DestroyWindow(gStage->hwnd);
    } else if (state == Playing) {
      returnToMenu();
    }
    return;
  }
  const int laneX = playfield::arrowTapX(key);
  if (state != Playing || laneX < 0) return;
  const int s = gStage->scale;
  onTouchDown(laneX * s, (gStage->yOffset + playfield::kTouchLine) * s);
}

void Game::onTouchDown(int x, int y) {
  Stage& stage = *gStage;
  stage.touchX = stage.downX = x;
  stage.touchY = stage.downY = y;
  switch (state) {
    case StartMenu:
      // Shows the pressed button without waiting for the next idle moment.
      return runFrame();
    case Credits:
      // Ends the program: the Game is deleted inside this call.
      DestroyWindow(stage.hwnd);
      return;
    case Paused:
      return resume();
    case Playing:
      break;
  }
  if (inBackZone(x, y, stage.width, stage.scale)) return returnToMenu();
  if (inPauseZone(x, y, stage.width, stage.height, stage.scale)) return pause();
  judgeTouch(x, y);
}

void Game::onTouchMove(int x, int y) {
  gStage->touchX = x;
  gStage->touchY = y;
}

void Game::onTouchUp(int x, int y) {
  if (state == StartMenu && !onMenuTouchUp(x, y)) return;
  Stage& stage = *gStage;
  stage.touchX = stage.touchY = stage.downX = stage.downY = -1;
}

void Game::onMusicEvent() {
  for (;;) {
    LONG code = 0;
    LONG param1 = 0;
    LONG param2 = 0;
    if (DirectShowGetEvent(&code, &param1, &param2) < 0) return;
    DirectShowFreeEvent(code, param1, param2);
    if (code != kEndOfStream) continue;
    // The intro music ends once and is not repeated; a track returns to the menu.
    DirectShowStop();
    if (state == Playing) leaveTrack();
  }
}

void Game::onTimer(WPARAM) {}
