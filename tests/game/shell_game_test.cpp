// The Game against a headless device: the screen-state machine as one table,
// construction and teardown in order, the image sets, pause and resume, the
// LED countdown, focus, and the entry's own paths (display failure, a program
// folder too long, messages before and after the Game).
#include <device/testing.h>

#include <cstdio>
#include <fstream>
#include <string>
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include "shell_fixture.h"

namespace {

using shell_test::ShellTest;
namespace testing_api = device::testing;

// A window handle as the trace writes it.
std::string handleText(HWND window) {
  // The longest text is "0x", sixteen hex digits and the closing zero, 19 characters in all. The
  // digits are upper case because the tests compare this text with trace lines letter by letter.
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
  return text;
}

// Rest-box centres on 480 x 800 (menu offset 60, scale 2).
constexpr int kPlayX = 240, kPlayY = 369;
// The buttons follow each other at steps of 108 pixels: 369, 477, 585.
constexpr int kOptionsY = 477;
constexpr int kExitY = 585;

// The values index the name table in rowName, so both must keep the same order.
enum class From { Menu, Playing, Paused, Credits };
// The values index the table in name(), so a new event needs its name at the same position there,
// and a case in fire().
enum class Event {
  VolumeUp,
  VolumeDown,
  QuitF4,
  Quit229,
  ArrowLeft,
  OtherKey,
  DownAnywhere,
  DownBack,
  DownPause,
  TapPlay,
  TapExit,
  TapOptions,
  FocusLost,
  FocusGained,
  Timer,
  MusicEnds,
};

// One transition: the Game is brought to `from`, `event` is sent, and the other fields say what
// must hold afterwards. For a row that ends the program, only the end itself is checked.
struct Row {
  From from;
  Event event;
  bool ends;
  GameState to;
  int volumeReads;  // each volume step reads the device volume first
  int downX;        // where the Stage says a touch went down afterwards
  bool backAtMenu;  // the play set released and the menu set loaded, at rest
};

const char* name(Event e) {
  static const char* names[] = {"VolumeUp",  "VolumeDown",  "QuitF4",       "Quit229",
                                "ArrowLeft", "OtherKey",    "DownAnywhere", "DownBack",
                                "DownPause", "TapPlay",     "TapExit",      "TapOptions",
                                "FocusLost", "FocusGained", "Timer",        "MusicEnds"};
  return names[static_cast<int>(e)];
}

// Holds the two steps that the transition table and the focus test share: reach() brings a freshly
// started Game from the menu to a state, and fire() sends one event.
class ShellStateMachine : public ShellTest {
 protected:
  void reach(From from) {
    // A paused Game can only be reached through a playing one, so Paused takes both this tap and
    // the next. From::Menu needs no tap, because a new Game starts there.
    if (from == From::Playing || from == From::Paused) tap(kPlayX, kPlayY);
    if (from == From::Paused) tap(400, 300);
    // The Exit button does not end the program at once: it opens the credits, and the next touch
    // there ends it.
    if (from == From::Credits) tap(kPlayX, kExitY);
  }

  // The Down events send the press alone, so the Stage still holds the point afterwards and the
  // table expects its x, such as 5 or 470. The Tap events also release, which puts downX back to
  // -1.
  void fire(Event event) {
    switch (event) {
      case Event::VolumeUp:
        return (void)send(WM_KEYDOWN, 117);
      case Event::VolumeDown:
        return (void)send(WM_KEYDOWN, 118);
      case Event::QuitF4:
        return (void)send(WM_KEYDOWN, 115);
      case Event::Quit229:
        return (void)send(WM_KEYDOWN, 229);
      case Event::ArrowLeft:
        return (void)send(WM_KEYDOWN, 37);
      case Event::OtherKey:
        return (void)send(WM_KEYDOWN, 65);
      case Event::DownAnywhere:
        return down(5, 700);
      case Event::DownBack:
        return down(470, 10);
      case Event::DownPause:
        return down(400, 300);
      case Event::TapPlay:
        return tap(kPlayX, kPlayY);
      case Event::TapExit:
        return tap(kPlayX, kExitY);
      case Event::TapOptions:
        return tap(kPlayX, kOptionsY);
      case Event::FocusLost:
        return (void)send(WM_KILLFOCUS);
      case Event::FocusGained:
        return (void)send(WM_SETFOCUS);
      case Event::Timer:
        return (void)send(WM_TIMER, 1);
      case Event::MusicEnds:
        // Both fixture pieces end within 4 s of play.
        return pump(5000);
    }
  }
};

constexpr bool kEnds = true;
constexpr bool kStays = false;

// Every transition, and a sample of what must leave the state alone.
const Row kRows[] = {
    {From::Menu, Event::VolumeUp, kStays, StartMenu, 1, -1, false},
    {From::Menu, Event::VolumeDown, kStays, StartMenu, 1, -1, false},
    {From::Menu, Event::QuitF4, kEnds, StartMenu, 0, -1, false},
    {From::Menu, Event::Quit229, kEnds, StartMenu, 0, -1, false},
    {From::Menu, Event::ArrowLeft, kStays, StartMenu, 0, -1, false},
    {From::Menu, Event::OtherKey, kStays, StartMenu, 0, -1, false},
    {From::Menu, Event::DownAnywhere, kStays, StartMenu, 0, 5, false},
    {From::Menu, Event::TapPlay, kStays, Playing, 0, -1, false},
    {From::Menu, Event::TapExit, kStays, Credits, 0, -1, false},
    {From::Menu, Event::TapOptions, kStays, StartMenu, 0, -1, false},
    {From::Menu, Event::FocusLost, kStays, StartMenu, 0, -1, false},
    {From::Menu, Event::Timer, kStays, StartMenu, 0, -1, false},
    {From::Menu, Event::MusicEnds, kStays, StartMenu, 0, -1, false},
    {From::Playing, Event::VolumeUp, kStays, Playing, 1, -1, false},
    {From::Playing, Event::QuitF4, kStays, StartMenu, 0, -1, true},
    {From::Playing, Event::Quit229, kStays, StartMenu, 0, -1, true},
    {From::Playing, Event::ArrowLeft, kStays, Playing, 0, 70 * 2, false},
    {From::Playing, Event::OtherKey, kStays, Playing, 0, -1, false},
    {From::Playing, Event::DownBack, kStays, StartMenu, 0, 470, true},
    {From::Playing, Event::DownPause, kStays, Paused, 0, 400, false},
    {From::Playing, Event::FocusLost, kStays, Paused, 0, -1, false},
    {From::Playing, Event::FocusGained, kStays, Playing, 0, -1, false},
    {From::Playing, Event::Timer, kStays, Playing, 0, -1, false},
    {From::Playing, Event::MusicEnds, kStays, StartMenu, 0, -1, true},
    {From::Paused, Event::VolumeDown, kStays, Paused, 1, -1, false},
    {From::Paused, Event::QuitF4, kStays, Paused, 0, -1, false},
    {From::Paused, Event::ArrowLeft, kStays, Paused, 0, -1, false},
    {From::Paused, Event::DownAnywhere, kStays, Playing, 0, 5, false},
    {From::Paused, Event::DownPause, kStays, Playing, 0, 400, false},
    {From::Paused, Event::FocusLost, kStays, Paused, 0, -1, false},
    {From::Paused, Event::FocusGained, kStays, Paused, 0, -1, false},
    {From::Credits, Event::VolumeUp, kStays, Credits, 1, -1, false},
    {From::Credits, Event::VolumeDown, kStays, Credits, 1, -1, false},
    {From::Credits, Event::QuitF4, kStays, Credits, 0, -1, false},
    {From::Credits, Event::ArrowLeft, kStays, Credits, 0, -1, false},
    {From::Credits, Event::FocusLost, kStays, Credits, 0, -1, false},
    {From::Credits, Event::MusicEnds, kStays, Credits, 0, -1, false},
    {From::Credits, Event::DownAnywhere, kEnds, Credits, 0, -1, false},
};

// GoogleTest finds this function through the namespace of Row, so the two must stay in the same
// one. Without it, a failing row would be printed as raw bytes.
void PrintTo(const Row& row, std::ostream* out) {
  *out << name(row.event) << " in state " << int(row.from);
}

// ShellStateMachine is already a test fixture, so only the parameter interface is added here; it
// supplies GetParam().
class ShellTransition : public ShellStateMachine, public ::testing::WithParamInterface<Row> {};

TEST_P(ShellTransition, GoesWhereTheTableSays) {
  const Row row = GetParam();
  startGame();
  reach(row.from);
  ASSERT_NE(gGame, nullptr);
  // Counted after reach(), so only the reads that the event itself causes are compared with the
  // row.
  const int volumeBefore = traceCount("waveOutGetVolume(");
  // An ending event destroys the Game inside fire(), so what the program keeps must be given back
  // before it, in the same order as TearDown does it.
  if (row.ends) releaseKept();
  fire(row.event);
  // With the Game and the Stage gone there is no state left to compare, so these rows check the
  // teardown and return before the lines that use the two pointers.
  if (row.ends) {
    EXPECT_EQ(gGame, nullptr);
    EXPECT_EQ(gStage, nullptr);
    EXPECT_FALSE(IsWindow(gMainWindow));
    EXPECT_EQ(log(), "Initialization\nExiting...");
    return;
  }
  ASSERT_NE(gGame, nullptr);
  EXPECT_EQ(gGame->state, row.to);
  EXPECT_EQ(traceCount("waveOutGetVolume(") - volumeBefore, row.volumeReads);
  EXPECT_EQ(gStage->downX, row.downX);
  // Checked only where the row says true; false makes no claim about the image sets. A clock of 0
  // means that the menu's buttons do not slide in again after a track.
  if (row.backAtMenu) {
    EXPECT_EQ(gGame->animClock, 0);
    EXPECT_EQ(gGame->music, nullptr);
    EXPECT_NE(gStage->menuBackground, nullptr);
    EXPECT_EQ(gStage->playBackground, nullptr);
  }
}

// Joins state and event, as in Playing_QuitF4. GoogleTest needs each name in a suite to be unique,
// so a pair of state and event can stand in the table only once.
std::string rowName(const ::testing::TestParamInfo<Row>& info) {
  static const char* from[] = {"Menu", "Playing", "Paused", "Credits"};
  return std::string(from[static_cast<int>(info.param.from)]) + "_" + name(info.param.event);
}

INSTANTIATE_TEST_SUITE_P(Table, ShellTransition, ::testing::ValuesIn(kRows), rowName);

using ShellGame = ShellTest;

// Returns lines.size() when nothing matches, so callers compare the result with the size before
// using it. Passing the position after the last match as `from` is how the tests prove an order.
size_t indexOf(const std::vector<std::string>& lines, const std::string& needle, size_t from = 0) {
  for (size_t i = from; i < lines.size(); ++i)
    if (lines[i].find(needle) != std::string::npos) return i;
  return lines.size();
}

TEST_F(ShellGame, ConstructionAndTeardownRunInOrder) {
  startGame();
  // Kept objects are given back first; destroying the window then deletes the Game, which the null
  // gGame below confirms.
  releaseKept();
  DestroyWindow(gMainWindow);
  EXPECT_EQ(gGame, nullptr);
  EXPECT_EQ(log(), "Initialization\nExiting...");
  const std::vector<std::string> calls = testing_api::traceCalls();
  // The music graph goes before the display, the primary surface first.
  const char* order[] = {"log.txt",
                         "CoInitializeEx(0x0)",
                         "AllKeys(TRUE)",
                         "startmenu.jpg",
                         "exit_pressed.bmp",
                         "intro.aac",
                         "DestroyWindow(",
                         "Release(IGraphBuilder)",
                         "Release(IMediaEventEx) -> 0",
                         "Release(surface=primary) -> 0",
                         "Release(DirectDraw) -> 0",
                         "AllKeys(FALSE)",
                         "CoUninitialize(",
                         "PostQuitMessage(0)"};
  // Each step is searched for only after the line of the step before it. Other calls may stand
  // between two steps, but a step that comes too early is not found and fails the test. Moving on
  // by one keeps a single line from serving two steps.
  size_t at = 0;
  for (const char* step : order) {
    const size_t found = indexOf(calls, step, at);
    ASSERT_LT(found, calls.size()) << step << " missing or out of order";
    at = found + 1;
  }
  // The folder is read once for the log and the intro and once by the menu set.
  const size_t intro = indexOf(calls, "intro.aac");
  // Adds 1 for each line before the intro that names the call, so the menu set's seven images must
  // share one reading of the folder.
  int folderReads = 0;
  for (size_t i = 0; i < intro; ++i) folderReads += calls[i].find("GetModuleFileNameW(") != std::string::npos;
  EXPECT_EQ(folderReads, 2);
}

TEST_F(ShellGame, ImageSetsSwapInLoadOrderAndLeaveNothingBehind) {
  startGame();
  const char* menuSet[] = {"startmenu.jpg",       "play.bmp", "play_pressed.bmp", "options.bmp",
                           "options_pressed.bmp", "exit.bmp", "exit_pressed.bmp"};
  const char* playSet[] = {
      "background.jpg", "green_animation.jpg", "red_animation.jpg", "blue_animation.jpg", "middlenote.bmp",
      "leftnote.bmp",   "rightnote.bmp",       "numbers.bmp",       "numbers_streak.bmp", "multiplier.bmp"};
  // Searches for the files one after another, so it checks the loading order as well as the
  // presence. The trace writes each backslash twice, which is why two separators appear as four. A
  // failed ASSERT leaves only this lambda, and the test goes on with its next check.
  auto expectLoaded = [](const std::vector<std::string>& calls, const auto& set) {
    size_t at = 0;
    for (const char* file : set) {
      // The folder ends with its separator and the pattern adds one more.
      const size_t found = indexOf(calls, std::string("beatwick\\\\\\\\graphics\\\\") + file, at);
      ASSERT_LT(found, calls.size()) << file;
      at = found + 1;
    }
  };
  // Each image's surface, numbered as made, goes in the set's load order.
  auto expectReleasedInLoadOrder = [](const std::vector<std::string>& calls, size_t count) {
    std::vector<int> released;
    // Only the lines before the first image load are read, so the old set must be released
    // completely before the new one begins to load; a later release would be missing from the
    // count.
    for (size_t i = 0; i < indexOf(calls, "SHLoadImageFile("); ++i) {
      int surface = 0;
      // Surfaces that the trace names by a word, such as the primary one, do not match the number
      // pattern and are left out.
      if (std::sscanf(calls[i].c_str(), "Release(surface=%d)", &surface) == 1) released.push_back(surface);
    }
    ASSERT_EQ(released.size(), count);
    // Surface numbers grow as the images are made, so rising numbers mean that the first image
    // loaded is the first released.
    for (size_t i = 1; i < released.size(); ++i) EXPECT_LT(released[i - 1], released[i]) << i;
  };
  expectLoaded(testing_api::traceCalls(), menuSet);

  // The trace is cleared before each swap, so the releases and loads found after it belong to that
  // swap alone.
  testing_api::clearTrace();
  tap(kPlayX, kPlayY);
  ASSERT_EQ(gGame->state, Playing);
  expectReleasedInLoadOrder(testing_api::traceCalls(), std::size(menuSet));
  expectLoaded(testing_api::traceCalls(), playSet);
  for (DDImage* image :
       {gStage->menuBackground, gStage->playButton, gStage->optionsButton, gStage->exitButton,
        gStage->playPressed, gStage->optionsPressed, gStage->exitPressed})
    EXPECT_EQ(image, nullptr);
  // The multiplier picture is the last of the play set, so its pointer shows that loading got to
  // the end.
  EXPECT_NE(gStage->multiplierImage, nullptr);

  testing_api::clearTrace();
  // The key that ends the program from the menu leads from a track back to the menu, which gives
  // the swap in the other direction.
  send(WM_KEYDOWN, 115);
  ASSERT_EQ(gGame->state, StartMenu);
  expectReleasedInLoadOrder(testing_api::traceCalls(), std::size(playSet));
  expectLoaded(testing_api::traceCalls(), menuSet);
  for (DDImage* image : {gStage->playBackground, gStage->greenAnimation, gStage->redAnimation,
                         gStage->blueAnimation, gStage->leftNote, gStage->middleNote, gStage->rightNote,
                         gStage->numbers, gStage->streakNumbers, gStage->multiplierImage})
    EXPECT_EQ(image, nullptr);
}

struct EdgeTap {
  int x;
  int y;
  GameState to;
};

TEST_F(ShellGame, MenuButtonsCountTheirEdges) {
  // 240 x 320: Play spans x 28 to 214 and y 100 to 149, Exit y 208 to 257.
  const EdgeTap cases[] = {
      {28, 149, Playing},   {214, 100, Playing},   {27, 120, StartMenu}, {215, 120, StartMenu},
      {100, 99, StartMenu}, {100, 150, StartMenu}, {28, 257, Credits},   {28, 258, StartMenu},
  };
  // A tap that hits a button leaves the menu, so each case needs a new Game. All four edges belong
  // to the button: x 28 and 214 hit Play while 27 and 215 miss, and y 149 hits while 150 misses.
  for (const EdgeTap& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    releaseKept();
    if (gGame) DestroyWindow(gMainWindow);
    session_.reset();
    startGame(240, 320);
    tap(c.x, c.y);
    EXPECT_EQ(gGame->state, c.to);
  }
}

struct Point {
  int x;
  int y;
};
constexpr Point kInPlay = {kPlayX, kPlayY};
// Just inside the corner of Play's box, which begins at 56, 320: still the same button, but far
// from its centre.
constexpr Point kElsewhereInPlay = {60, 322};
constexpr Point kInExit = {kPlayX, kExitY};
// Below Exit, whose box ends at 634, so no button is under it.
constexpr Point kOutside = {kPlayX, 700};

TEST_F(ShellGame, MenuActsOnlyWhenTheTouchWentDownAndUpInOneButton) {
  struct Case {
    Point down;
    Point up;
    GameState to;
  };
  const Case cases[] = {
      {kInPlay, kElsewhereInPlay, Playing}, {kOutside, kInPlay, StartMenu}, {kInPlay, kOutside, StartMenu},
      {kInExit, kInExit, Credits},          {kOutside, kInExit, StartMenu}, {kInPlay, kInExit, StartMenu},
  };
  // The first row releases at another point of the same button and still starts the track: the
  // button has to match, not the point. The last row goes down in Play and up in Exit, and neither
  // of them acts.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.down.y) + " -> " + std::to_string(c.up.y));
    // TearDown also runs before the first start, where gGame is null and there is no session, so
    // it finds nothing to destroy. GoogleTest calls it once more after the test body.
    TearDown();
    startGame();
    down(c.down.x, c.down.y);
    up(c.up.x, c.up.y);
    EXPECT_EQ(gGame->state, c.to);
  }
}

// Blits onto the back buffer whose destination is `box` (480 x 800 pixels).
int blitsInto(const RECT& box) {
  int count = 0;
  for (const std::string& line : testing_api::traceCalls("Blt(")) {
    RECT d{};
    const size_t at = line.find("dest={");
    // Some traced blits may have no destination rectangle, and these are not counted.
    if (at == std::string::npos) continue;
    if (std::sscanf(line.c_str() + at, "dest={%d,%d,%d,%d}", &d.left, &d.top, &d.right, &d.bottom) != 4)
      continue;
    // Adds 1 only when all four edges agree, so a button still sliding at another height is not
    // taken for one at rest.
    count += d.left == box.left && d.top == box.top && d.right == box.right && d.bottom == box.bottom;
  }
  return count;
}

TEST_F(ShellGame, PressedImageNeedsTheDownAndTheCurrentPointInsideAndStandsInTheRestBox) {
  // Rest boxes of Play and Exit on 480 x 800. Just after the start the
  // buttons are still sliding in far below them, so every blit into a rest
  // box is a pressed image.
  const RECT playBox = {56, 320, 428, 418};
  const RECT exitBox = {56, 536, 428, 634};
  struct Case {
    Point down;
    Point moved;
    RECT box;
    int atDown;  // the frame the touch-down draws at once
    int afterMove;
  };
  const Case cases[] = {
      {kInPlay, kElsewhereInPlay, playBox, 1, 1}, {kInPlay, kOutside, playBox, 1, 0},
      {kOutside, kInPlay, playBox, 0, 0},         {kInExit, kInExit, exitBox, 1, 1},
      {kInExit, kInPlay, playBox, 0, 0},
  };
  // Leaving the button takes the pressed image away, as in the second row with 1 and then 0.
  // Moving onto a button that the touch did not start in never lights it, as in the third and last
  // rows.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.down.y) + " -> " + std::to_string(c.moved.y));
    TearDown();
    startGame();
    // The menu's clock runs down to 0 at rest, so a value above 900 confirms that the sliding has
    // barely begun. Later on, an ordinary button in its rest box would be counted as a pressed
    // one.
    ASSERT_GT(gGame->animClock, 900);
    testing_api::clearTrace();
    down(c.down.x, c.down.y);
    EXPECT_EQ(blitsInto(c.box), c.atDown);
    send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(WORD(c.moved.x), WORD(c.moved.y)));
    // The trace is cleared after the move, so the last count covers a single frame drawn with the
    // new point.
    testing_api::clearTrace();
    gGame->runFrame();
    EXPECT_EQ(blitsInto(c.box), c.afterMove);
  }
}

TEST_F(ShellGame, MusicEventsAreDrainedPastOthersAndFreedAsReceived) {
  startGame();
  tap(kPlayX, kPlayY);
  ASSERT_EQ(gGame->state, Playing);
  // Two events that are not the end of the stream come before it.
  testing_api::failNext("GetEvent", S_OK, 2);
  // Long enough for the track to reach its end, so the real end of the stream follows the two
  // events put in front of it.
  pump(5000);
  EXPECT_EQ(gGame->state, StartMenu);
  EXPECT_EQ(traceCount("Stop("), 1) << "the music is stopped at its end";
  const auto freed = testing_api::traceCalls("FreeEventParams(");
  // One call for each event received, whatever its kind. The two events in front have code 0 and
  // the end of the stream has code 1, so the code shows which event each call gave back.
  ASSERT_EQ(freed.size(), 3u);
  EXPECT_EQ(freed[0].rfind("FreeEventParams(0, 0, 0)", 0), 0u) << freed[0];
  EXPECT_EQ(freed[2].rfind("FreeEventParams(1, 0, 0)", 0), 0u) << freed[2];
}

TEST_F(ShellGame, FocusGainedOnTheMenuDrawsAFrameBeforeTheMusicGoesOn) {
  startGame();
  send(WM_KILLFOCUS);
  testing_api::clearTrace();
  send(WM_SETFOCUS);
  const std::vector<std::string> calls = testing_api::traceCalls();
  const size_t presented = indexOf(calls, "Blt(surface=primary");
  const size_t resumed = indexOf(calls, "Run(");
  // Checking this one index is enough: if no frame had been presented, its index would equal the
  // size and could not be smaller than `resumed`.
  ASSERT_LT(resumed, calls.size());
  EXPECT_LT(presented, resumed);
}

TEST_F(ShellGame, ChartErrorOnPlayEndsWithoutTouchingTheGameAgain) {
  startGame();
  // The times go back from 500 to 400, which makes the chart invalid. It is written before the tap
  // because the track is read when the Play button is released.
  std::ofstream(app_ / "tracks" / "track1.txt") << "L 500\nR 400\n";
#ifdef __SANITIZE_ADDRESS__
  // The play set loaded before the chart error stays loaded, as at every end.
  __lsan::ScopedDisabler keptImages;
#endif
  // The touch-up's handler must return at once: the Game and the Stage are gone.
  tap(kPlayX, kPlayY);
  EXPECT_EQ(gGame, nullptr);
  EXPECT_EQ(gStage, nullptr);
  EXPECT_EQ(log(), "Initialization\nExiting...");
  // Ending from inside a touch handler must still post the quit message exactly once.
  EXPECT_EQ(traceCount("PostQuitMessage(0)"), 1);
}

TEST_F(ShellGame, ArrowKeysTapTheThreeLanesOnTheHitLine) {
  startGame();
  tap(kPlayX, kPlayY);
  // In layout units the playfield begins at 80 on this screen and the hit line lies 240 below it;
  // at scale 2 that is pixel row 640.
  const int hitLine = (80 + 240) * 2;
  const std::pair<WPARAM, int> keys[] = {{37, 70 * 2}, {38, 140 * 2}, {39, 171 * 2}};
  for (const auto& [key, x] : keys) {
    // A key acts as a touch going down in its lane, at x 140, 280 or 342. No release follows, so
    // the point can be read from the Stage afterwards.
    send(WM_KEYDOWN, key);
    EXPECT_EQ(gStage->downX, x) << key;
    EXPECT_EQ(gStage->downY, hitLine) << key;
  }
}

// The time since the last drawn frame, as the next frame will see it.
uint32_t frameDt() {
  // Both values are unsigned, so the difference stays right when the tick count wraps past its
  // maximum.
  return GetTickCount() - gGame->lastFrameTime;
}

TEST_F(ShellGame, PlayStartsTheTracksClockAtTheRelease) {
  startGame();
  down(kPlayX, kPlayY);  // draws a menu frame
  // The wait lies between the menu's last frame and the release. If the release did not set
  // lastFrameTime, the notes would start with these 300 ms already gone.
  testing_api::advance(300);
  up(kPlayX, kPlayY);
  ASSERT_EQ(gGame->state, Playing);
  EXPECT_EQ(gGame->lastFrameTime, GetTickCount()) << "the first frame of the track would move 300 ms";
}

TEST_F(ShellGame, MusicNotifiesTheWindowWithItsOwnMessage) {
  startGame();
  tap(kPlayX, kPlayY);
  const std::string expected = "SetNotifyWindow(" + handleText(gMainWindow) + ", 0x8001, 0) -> 0x0";
  // Only calls that name the main window are matched, so a call made with a null window would not
  // be counted.
  const auto notified = testing_api::traceCalls("SetNotifyWindow(" + handleText(gMainWindow));
  ASSERT_EQ(notified.size(), 2u) << "the intro and the track";
  for (const std::string& line : notified) EXPECT_EQ(line, expected);
}

TEST_F(ShellGame, CreditsStandOnTheWholeMenuPicture) {
  startGame();
  tap(kPlayX, kExitY);
  ASSERT_EQ(gGame->state, Credits);
  // Clearing here makes the first two blits found those of the credits frame, not of the menu
  // frames before it.
  testing_api::clearTrace();
  gGame->runFrame();
  const auto blits = testing_api::traceCalls("Blt(");
  ASSERT_GE(blits.size(), 2u);
  // After the erase, the picture stretched over the whole screen.
  EXPECT_NE(blits[1].find("dest={0,0,480,800}"), std::string::npos) << blits[1];
}

TEST_F(ShellGame, ResumeShiftsTheClockByTwiceThePauseOffset) {
  startGame();
  tap(kPlayX, kPlayY);
  gGame->runFrame();
  testing_api::advance(10);
  // The time already gone in the current frame when the pause comes.
  const uint32_t offset = frameDt();
  down(400, 300);
  ASSERT_EQ(gGame->state, Paused);
  // While paused, lastFrameTime holds this short offset instead of a point in time, so frameDt()
  // has no meaning until the game goes on.
  EXPECT_EQ(gGame->lastFrameTime, offset);
  testing_api::advance(500);
  gGame->runFrame();  // paused: nothing moves
  EXPECT_EQ(gGame->lastFrameTime, offset);
  // The LED countdown shows the first frame's dt after resuming: twice the offset.
  ASSERT_LT(2 * offset, 80u);
  // The countdown serves as a gauge for the frame time: with an offset of 10 ms it must fall from
  // 80 to 60. The check above keeps it from reaching 0, where the exact amount would be lost.
  gGame->ledCountdown = 80;
  // The touch that resumes also draws a frame at once, so the countdown has moved without a call
  // to runFrame().
  down(5, 700);
  EXPECT_EQ(gGame->state, Playing);
  EXPECT_EQ(gGame->ledCountdown, static_cast<int>(80 - 2 * offset));
}

TEST_F(ShellGame, FrameRateIsTheLastTextOfAFrameTopRightInGrey) {
  struct Case {
    int width;
    int height;
    uint32_t dt;
    const char* text;
  };
  // Centred 17 units from the right edge, 2 units down.
  for (const Case& c : {Case{480, 800, 0, "1000"}, Case{480, 800, 999, "1"}, Case{240, 320, 16, "58"}}) {
    SCOPED_TRACE(std::to_string(c.width) + " dt " + std::to_string(c.dt));
    startGame(c.width, c.height);
    gGame->lastFrameTime = GetTickCount() - c.dt;
    testing_api::clearTrace();
    gGame->runFrame();
    const auto texts = testing_api::traceCalls("ExtTextOutW(");
    const auto colours = testing_api::traceCalls("SetTextColor(");
    ASSERT_FALSE(texts.empty());
    ASSERT_FALSE(colours.empty());
    // Layout units are 240 to the screen's width, so 480 pixels give scale 2 and put the text at
    // 480 - 34 = 446, 4; at scale 1 it stands at 223, 2.
    const int scale = c.width / 240;
    const std::string at =
        ", " + std::to_string(c.width - 17 * scale) + ", " + std::to_string(2 * scale) + ", ";
    // The menu also writes its version line, so the frame rate is looked for in the last text and
    // the last colour.
    EXPECT_NE(texts.back().find(at), std::string::npos) << texts.back();
    EXPECT_NE(texts.back().find(std::string("\"") + c.text + "\""), std::string::npos) << texts.back();
    EXPECT_NE(colours.back().find(", 0x969696)"), std::string::npos) << colours.back();
    TearDown();
  }
}

TEST_F(ShellGame, MenuVersionLineIsCentredNearTheBottomInLightGrey) {
  for (const auto& [width, height] : {std::pair{480, 800}, std::pair{240, 320}}) {
    SCOPED_TRACE(width);
    TearDown();
    startGame(width, height);
    testing_api::clearTrace();
    gGame->runFrame();
    const auto texts = testing_api::traceCalls("ExtTextOutW(");
    const auto colours = testing_api::traceCalls("SetTextColor(");
    ASSERT_EQ(texts.size(), 2u) << "the version line, then the frame rate";
    ASSERT_EQ(colours.size(), 2u);
    // The row is 15 units above the bottom edge: (400 - 15) x 2 = 770 and 320 - 15 = 305. The
    // column is half the width.
    const std::string at = width == 480 ? ", 240, 770, " : ", 120, 305, ";
    EXPECT_NE(texts[0].find(at), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("\"Version 0.31\""), std::string::npos) << texts[0];
    EXPECT_NE(colours[0].find(", 0xC8C8C8)"), std::string::npos) << colours[0];
  }
}

TEST_F(ShellGame, LedGoesOffAfterEightyMillisecondsOfFrames) {
  startGame();
  // Brings lastFrameTime up to date, so the next frame measures the short wait below and not the
  // time since the start.
  gGame->runFrame();
  gGame->ledCountdown = 80;
  testing_api::advance(30);
  // Read from the clock instead of taken as 30, because the calls of a frame may move the device's
  // time as well.
  const uint32_t dt = frameDt();
  ASSERT_LT(dt, 80u);
  gGame->runFrame();
  EXPECT_EQ(gGame->ledCountdown, static_cast<int>(80 - dt));
  EXPECT_EQ(traceCount("NLedSetDevice("), 0);
  // More than what is left of the countdown, so it must stop at 0 instead of going negative, and
  // the LED is switched by a single call.
  testing_api::advance(80);
  gGame->runFrame();
  EXPECT_EQ(gGame->ledCountdown, 0);
  EXPECT_EQ(traceCount("NLedSetDevice("), 1);
}

// How many Pause and Run calls the loss and the return of the focus cause, and the state after
// both.
struct FocusCase {
  From from;
  int pausesOnLoss;
  int runsOnGain;
  GameState after;
};

TEST_F(ShellStateMachine, FocusPausesAndResumesTheMusicByState) {
  const FocusCase cases[] = {
      {From::Menu, 1, 1, StartMenu},
      {From::Credits, 0, 0, Credits},
      {From::Playing, 1, 0, Paused},
      {From::Paused, 0, 0, Paused},
  };
  // Only the menu's music goes on by itself when the focus returns. A track is paused on loss and
  // stays so until the player touches the screen, and one already paused gets no second Pause
  // call.
  for (const FocusCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.from));
    releaseKept();
    if (gGame) DestroyWindow(gMainWindow);
    session_.reset();
    startGame();
    reach(c.from);
    // Counted after reach(), since starting the music and pausing the track make such calls too.
    const int pauses = traceCount("Pause(");
    const int runs = traceCount("Run(");
    send(WM_KILLFOCUS);
    EXPECT_TRUE(gStage->focusLost);
    EXPECT_EQ(traceCount("Pause(") - pauses, c.pausesOnLoss);
    send(WM_SETFOCUS);
    EXPECT_FALSE(gStage->focusLost);
    EXPECT_EQ(traceCount("Run(") - runs, c.runsOnGain);
    EXPECT_EQ(gGame->state, c.after);
  }
}

TEST_F(ShellGame, NoFrameRunsWithoutTheFocus) {
  startGame();
  gGame->runFrame();
  send(WM_KILLFOCUS);
  const uint32_t last = gGame->lastFrameTime;
  const int clock = gGame->animClock;
  testing_api::advance(300);
  // Without the focus the frame must do nothing: neither the time of the last frame nor the menu's
  // clock may change.
  gGame->runFrame();
  EXPECT_EQ(gGame->lastFrameTime, last);
  EXPECT_EQ(gGame->animClock, clock);
  // Focus gained draws at once and counts the time away.
  send(WM_SETFOCUS);
  EXPECT_NE(gGame->lastFrameTime, last);
  // The menu's clock counts down, so taking in the 300 ms spent away leaves it more than 300
  // lower.
  EXPECT_LT(gGame->animClock, clock - 300);
}

TEST_F(ShellGame, TouchPointsAreUnsignedHalvesOfLParam) {
  startGame();
  // Read as signed halves these would be -1 and -32768, and -1 is the value that stands for no
  // touch.
  send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(0xFFFF, 0x8000));
  EXPECT_EQ(gStage->downX, 0xFFFF);
  EXPECT_EQ(gStage->downY, 0x8000);
  send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(7, 9));
  EXPECT_EQ(gStage->touchX, 7);
  EXPECT_EQ(gStage->touchY, 9);
  // A move changes only the current point; the point where the touch began stays until the
  // release, and the menu's buttons depend on both.
  EXPECT_EQ(gStage->downX, 0xFFFF);
  send(WM_LBUTTONUP, 0, MAKELPARAM(7, 9));
  EXPECT_EQ(gStage->touchX, -1);
  EXPECT_EQ(gStage->touchY, -1);
  EXPECT_EQ(gStage->downX, -1);
  EXPECT_EQ(gStage->downY, -1);
}

TEST_F(ShellGame, EveryActivationRestoresTheFullScreen) {
  startGame();
  testing_api::clearTrace();
  send(WM_ACTIVATE, WA_INACTIVE);
  // Losing the activation counts as well, so the two messages must give two calls.
  send(WM_ACTIVATE, WA_ACTIVE);
  EXPECT_EQ(traceCount("SHFullScreen("), 2);
  const auto moves = testing_api::traceCalls("MoveWindow(");
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_NE(moves[0].find(", 0, 0, 480, 800, FALSE"), std::string::npos) << moves[0];
}

TEST_F(ShellGame, WindowClassAndWindowAsTheEntryMakesThem) {
  startGame();
  const auto classes = testing_api::traceCalls("RegisterClassW(");
  ASSERT_EQ(classes.size(), 1u);
  EXPECT_NE(classes[0].find("\"Beatwick\""), std::string::npos) << classes[0];
  const auto windows = testing_api::traceCalls("CreateWindowExW(");
  ASSERT_EQ(windows.size(), 1u);
  // Width is read before height.
  const std::vector<std::string> calls = testing_api::traceCalls();
  const size_t created = indexOf(calls, "CreateWindowExW(");
  // Keeps the two lines before the creation within the list when they are read below.
  ASSERT_GE(created, 2u);
  EXPECT_NE(calls[created - 2].find("GetSystemMetrics(0)"), std::string::npos) << calls[created - 2];
  EXPECT_NE(calls[created - 1].find("GetSystemMetrics(1)"), std::string::npos) << calls[created - 1];
  EXPECT_NE(windows[0].find("\"Beatwick\", \"Beatwick\", dwStyle=0x90000000, 0, 0, 480, 800"),
            std::string::npos)
      << windows[0];
  EXPECT_EQ(traceCount("LoadIconW(101)"), 1);
  // Full screen without the task bar and the input panel's button (0x2 | 0x8),
  // and the keys go to the new window.
  const std::string handle = handleText(gMainWindow);
  EXPECT_EQ(testing_api::traceCalls("SHFullScreen(").at(0), "SHFullScreen(" + handle + ", 0xA) -> TRUE");
  EXPECT_EQ(traceCount("SetFocus(" + handle + ")"), 1);
}

using ShellEntry = ShellTest;

TEST_F(ShellEntry, MessagesWithoutAGameAreDropped) {
  // Only the device and the window are made here, so gGame stays null throughout the test.
  startDevice();
  ASSERT_TRUE(createMainWindow(nullptr));
  // The window's creation already sent activation and focus with no Game.
  for (UINT message : {WM_KEYDOWN, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEMOVE, WM_SETFOCUS, WM_KILLFOCUS,
                       WM_TIMER, kMusicMessage})
    EXPECT_EQ(windowProc(gMainWindow, message, 115, 0), 0);
  // The messages carried 115, the key that ends the program from the menu; with no Game it must
  // leave the window standing.
  EXPECT_TRUE(IsWindow(gMainWindow));
}

TEST_F(ShellEntry, DisplayFailureEndsCleanlyAfterTheTeardown) {
  startDevice();
  // The failure comes while the Game is being made, after the window exists, so the log still gets
  // its first line and its last.
  testing_api::failNext("DirectDrawCreate", E_FAIL);
  EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, SW_SHOW), 0);
  EXPECT_EQ(log(), "Initialization\nExiting...");
  EXPECT_EQ(gGame, nullptr);
  EXPECT_EQ(traceCount("MessageBoxW(NULL"), 1);
  // No image was made and nothing was presented without a display.
  EXPECT_EQ(traceCount("SHLoadImageFile("), 0);
}

TEST_F(ShellEntry, NoWindowMeansNoGameAndNoLog) {
  for (const char* call : {"RegisterClassW", "CreateWindowExW"}) {
    SCOPED_TRACE(call);
    // Each round gets its own session, so a log or a trace from the round before cannot affect the
    // checks.
    session_.reset();
    startDevice();
    // Both calls report failure by returning 0, a null class atom or a null window handle.
    testing_api::failNext(call, 0);
    EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, SW_SHOW), 0);
    EXPECT_EQ(gGame, nullptr);
    EXPECT_FALSE(std::filesystem::exists(app_ / "log.txt"));
    EXPECT_EQ(traceCount("AllKeys("), 0);
  }
}

TEST_F(ShellEntry, ProgramFolderTooLongIsRefused) {
  startDevice();
  // 5 + 250 + 9 = 264 characters, more than a path of MAX_PATH, 260 with its closing zero, can
  // hold.
  const std::wstring deep = L"/tmp/" + std::wstring(250, L'd') + L"/beatwick";
  testing_api::setModuleFileName(deep);
  EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, SW_SHOW), 0);
  const auto boxes = testing_api::traceCalls("MessageBoxW(");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("\"Error\""), std::string::npos);
  // The folder is checked before the window is made, so the error box is all that appears.
  EXPECT_EQ(traceCount("CreateWindowExW("), 0);

  wchar_t path[MAX_PATH];
  // 255 + 23 = 278 characters do not fit. A refused path is left empty, so no shortened name can
  // be opened by mistake.
  EXPECT_FALSE(formatPath(path, L"%s\\graphics\\startmenu.jpg", std::wstring(255, L'x').c_str()));
  EXPECT_EQ(path[0], L'\0');
  EXPECT_TRUE(formatPath(path, L"%s\\log.txt", std::wstring(251, L'x').c_str()));  // 259 characters fit
  // The fixed part has 8 characters, so 252 + 8 = 260 leaves no room for the closing zero, while
  // 251 is the longest folder that fits.
  EXPECT_FALSE(formatPath(path, L"%s\\log.txt", std::wstring(252, L'x').c_str()));
}

TEST_F(ShellEntry, SecondStartRaisesTheRunningWindow) {
  startGame();
  const HWND running = gMainWindow;
  Game* game = gGame;
  // From here on the trace belongs to the second start, so the zero counts below show that it made
  // neither a class nor a window.
  testing_api::clearTrace();
  EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, SW_SHOW), 0);
  const auto raised = testing_api::traceCalls("SetForegroundWindow(");
  ASSERT_EQ(raised.size(), 1u);
  // The handle with its lowest bit set, which brings the window to the front.
  EXPECT_EQ(
      raised[0].find("SetForegroundWindow(" +
                     handleText(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(running) | 1)) + ")"),
      0u)
      << raised[0];
  EXPECT_EQ(traceCount("RegisterClassW("), 0);
  EXPECT_EQ(traceCount("CreateWindowExW("), 0);
  // The running Game is untouched.
  EXPECT_EQ(gGame, game);
  EXPECT_EQ(gMainWindow, running);
}

}  // namespace
