// The Game: Beatwick's one application object. It owns the screen state, the
// frame clock, the running track (notes and music) and the log, and has one
// handler per kind of window message plus runFrame, the idle-time frame.
#pragma once

#include <cstdint>
#include <vector>

#include <device/types.h>

#include "note_list.h"

class Logger;
class DSSound;
class DDImage;
class Note;
class Stage;
class Game;

// Process-wide references, set during start-up (main.cpp, game.cpp).
extern Stage* gStage;
extern HWND gMainWindow;
extern Game* gGame;
extern HINSTANCE gInstance;

enum GameState : int32_t { StartMenu = 0, Playing = 2, Paused = 3, Credits = 4 };

// The notification message the music graph posts to the main window.
inline constexpr UINT kMusicMessage = 0x8001;  // WM_APP + 1

class Game {
 public:
  // Opens the log, claims the keys, sets up the display, creates gStage, loads
  // the menu images and starts the intro music. Needs the main window.
  explicit Game(HWND window);
  // Logs "Exiting...", deletes gStage, the logger and the notes, then ends the
  // music graph, the display, the key claim and COM, in that order.
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // One frame; returns at once while Paused or without the focus.
  void runFrame();
  void onKeyDown(WPARAM key);
  // In Credits this destroys the window: the Game is gone when it returns.
  void onTouchDown(int x, int y);
  void onTouchMove(int x, int y);
  void onTouchUp(int x, int y);
  // Drains every event of the music graph.
  void onMusicEvent();
  void onTimer(WPARAM id);
  void onFocusLost();
  void onFocusGained();
  // Paused -> Playing; shifts the clock by twice the pause offset and draws.
  void resume();
  void returnToMenu();

  // Gameplay: defined in track.cpp / judge.cpp / score.cpp / playfield.cpp
  // Starts the named track; false when the chart was out of order, and then
  // the window is already destroyed and neither the Game nor gStage exist.
  bool loadTrack(const wchar_t* name);
  void addScore(int points);
  void addStreak(int n);
  void setHitKind(int kind);
  void drawHitAnimation(uint32_t elapsed);
  void drawHud();
  void drawDigit(DDImage* image, int digit, int x, int y);
  // A touch during play that is neither in the back zone nor the pause zone.
  void judgeTouch(int x, int y);
  // The Playing branch of runFrame: advance, remove, draw the playfield.
  void drawPlayfield(uint32_t dt);
  // animClock while no hit flash shows, in Playing.
  static constexpr int32_t kFlashIdle = 400;
  // End of the gameplay block.

  Logger* logger = nullptr;
  GameState state = StartMenu;
  int32_t score = 0;
  int32_t streak = 0;
  int32_t streakStartTick = 0;
  int32_t multiplier = 1;
  int32_t hitKind = 0;
  // StartMenu: slide-in countdown of the buttons; Playing: hit-flash clock.
  int32_t animClock = 0;
  // Milliseconds before the LED goes off; 0 means no countdown.
  int32_t ledCountdown = 0;
  NoteList notes;
  // Tick count at the end of the last drawn frame; the pause offset while Paused.
  uint32_t lastFrameTime = 0;
  DSSound* music = nullptr;

  // False when the display could not be set up: nothing is drawn and the
  // entry ends the program.
  bool hasDisplay() const { return displayReady; }

 private:
  void pause();
  // returnToMenu after the music has been stopped.
  void leaveTrack();
  void drawMenu(uint32_t dt);
  void drawCredits();
  // The start menu's touch-up; false when the Game no longer exists.
  bool onMenuTouchUp(int x, int y);
  void countDownLed(uint32_t dt);
  void drawFrameRate(uint32_t dt);

  bool displayReady = false;
};

// The frame-rate counter's value for a frame of dt milliseconds.
uint32_t frameRate(uint32_t dt);

// The pause zone during play (strict bounds), in pixels of a screen.
bool inPauseZone(int x, int y, int width, int height, int scale);
// The back zone during play: the top right corner, edges included.
bool inBackZone(int x, int y, int width, int scale);
