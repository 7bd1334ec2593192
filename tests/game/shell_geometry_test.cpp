// Screen geometry of the shell: the Stage's scale and offsets for every screen
// shape, the menu's slide-in and boxes, the credits layout, the play-time
// zones and the frame-rate counter.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "credits.h"
#include "game.h"
#include "menu.h"
#include "stage.h"

namespace {

struct Screen {
  int width;
  int height;
  int scale;
  int yOffset;
  int menuOffset;
};

TEST(Stage, ScaleAndOffsetForEveryScreen) {
  const Screen screens[] = {
      {240, 320, 1, 0, 0},
      {480, 640, 2, 0, 0},
      {240, 400, 1, 80, 60},
      {480, 800, 2, 80, 60},
      {240, 240, 1, -80, -80},
      {480, 480, 2, -80, -80},
      {320, 240, 1, 0, 0},
      {640, 480, 2, 0, 0},
      {800, 480, 3, 0, 0},
      // Narrower than the layout: scale 0, and nothing divides by it.
      {200, 320, 0, 0, 0},
      {120, 200, 0, 80, 60},
  };
  for (const Screen& s : screens) {
    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
    const StageGeometry g = stageGeometry(s.width, s.height);
    EXPECT_EQ(g.scale, s.scale);
    EXPECT_EQ(g.yOffset, s.yOffset);
    EXPECT_EQ(menuOffset(s.width, s.height), s.menuOffset);
  }
}

TEST(Stage, ShapeTestDoesNotOverflowOnHugeWidths) {
  EXPECT_EQ(shapeOffset(INT_MAX, 100, -80, 80), 0);
  EXPECT_EQ(shapeOffset(INT_MAX, INT_MAX, -80, 80), -80);
}

struct Slide {
  int height;  // screen pixels; the menu offset is 60 on 480 x 800, 0 on 240 x 320
  int button;
  int clock;
  int top;  // layout units
};

TEST(Menu, SlideInPositionsAtChosenClocks) {
  const Slide cases[] = {
      // First frame after start-up: each button far below, by its own depth
      // (the product with the height is taken before the division).
      {800, 0, 1000, 958},
      {800, 1, 1000, 2077},
      {800, 2, 1000, 3197},
      {320, 0, 1000, 416},
      // Play: r just above 83 rises, r = 83 overshoots by 5, then settles.
      {800, 0, 750, 158},
      {800, 0, 749, 155},
      {800, 0, 748, 156},
      {800, 0, 667, 160},
      // Rest from the threshold on: 666, 333, 0 (not 667, 334).
      {800, 0, 666, 160},
      {800, 1, 333, 214},
      {800, 1, 334, 214},
      {800, 2, 0, 268},
      {800, 2, 1, 268},
      {800, 0, 0, 160},
      {320, 2, 0, 208},
  };
  for (const Slide& c : cases) {
    SCOPED_TRACE("height " + std::to_string(c.height) + " button " + std::to_string(c.button) + " clock " +
                 std::to_string(c.clock));
    const int m = c.height == 800 ? 60 : 0;
    EXPECT_EQ(menuButtonTop(c.button, c.clock, m, c.height), c.top);
  }
  EXPECT_EQ(menuSlideThreshold(0), 666);
  EXPECT_EQ(menuSlideThreshold(1), 333);
  EXPECT_EQ(menuSlideThreshold(2), 0);
}

TEST(Menu, ButtonsReachTheirHighestPointAndRestOnTime) {
  // Play is highest after 251 ms and rests after 334; Exit after 917 and 1000.
  EXPECT_EQ(menuButtonTop(0, 1000 - 251, 0, 320), 95);
  EXPECT_EQ(menuButtonTop(0, 1000 - 334, 0, 320), 100);
  EXPECT_EQ(menuButtonTop(2, 1000 - 917, 0, 320), 95 + 108);
  EXPECT_EQ(menuButtonTop(2, 1000 - 1000, 0, 320), 100 + 108);
}

struct PlayBox {
  int width;
  int height;
  int top;
  int bottom;
};

TEST(Menu, PlayBoxOnEachScreenShape) {
  const PlayBox cases[] = {{240, 400, 160, 209}, {240, 240, 20, 69}, {240, 320, 100, 149}};
  for (const PlayBox& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const Box box = menuButtonBox(0, menuOffset(c.width, c.height), 1);
    EXPECT_EQ(box.x, 28);
    EXPECT_EQ(box.w, 186);
    EXPECT_EQ(box.y, c.top);
    EXPECT_EQ(box.y + box.h, c.bottom);
  }
  const Box exit = menuButtonBox(2, 60, 2);
  EXPECT_EQ(exit.y, 536);
  EXPECT_EQ(exit.h, 98);
}

TEST(Credits, LinesStandWhereTheyBelong) {
  const auto small = creditsLayout(240, 320, 1);
  const int smallY[] = {100, 113, 140, 155, 140, 155, 185, 200, 185, 200, 215, 280, 305};
  for (int i = 0; i < kCreditLines; ++i) EXPECT_EQ(small[i].y, smallY[i]) << i;
  EXPECT_EQ(std::wstring(small[2].text), L"Programming    ");
  EXPECT_EQ(small[2].x, 80);
  EXPECT_EQ(std::wstring(small[5].text), L"    Oskel Varn");
  EXPECT_EQ(small[5].x, 160);
  EXPECT_EQ(std::wstring(small[11].text), L"(tap to exit)");
  EXPECT_EQ(small[11].x, 120);
  EXPECT_EQ(small[8].colour, 0x78ff78u);
  EXPECT_EQ(small[2].colour, 0x7878ffu);

  const auto tall = creditsLayout(480, 800, 2);
  EXPECT_EQ(tall[0].y, 320);
  EXPECT_EQ(tall[11].y, 720);
  EXPECT_EQ(tall[12].y, 770);
  EXPECT_EQ(tall[4].x, 320);
}

struct ZoneCase {
  int width;
  int height;
  int x;
  int y;
  bool back;
  bool pause;
};

TEST(Game, BackAndPauseZoneBounds) {
  // Scale 2; the pause zone's k is 80 on 3:5 screens and 0 on all others.
  const ZoneCase cases[] = {
      {480, 800, 440, 40, true, false},  // back zone corner, edges included
      {480, 800, 439, 40, false, false},
      {480, 800, 440, 41, false, false},
      {480, 800, 350, 300, false, false},  // x = 175 * scale is outside
      {480, 800, 351, 261, false, true},
      {480, 800, 439, 399, false, true},
      {480, 800, 440, 300, false, false},
      {480, 800, 400, 260, false, false},
      {480, 800, 400, 400, false, false},
      {480, 640, 400, 101, false, true},
      {480, 640, 400, 100, false, false},
      {480, 480, 400, 101, false, true},  // square: k is 0, not the yOffset
  };
  for (const ZoneCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.x) +
                 "," + std::to_string(c.y));
    const int scale = c.width / 240;
    EXPECT_EQ(inBackZone(c.x, c.y, c.width, scale), c.back);
    EXPECT_EQ(inPauseZone(c.x, c.y, c.width, c.height, scale), c.pause);
  }
}

TEST(Game, FrameRateCounter) {
  EXPECT_EQ(frameRate(0), 1000u);
  EXPECT_EQ(frameRate(999), 1u);
  EXPECT_EQ(frameRate(1000), 0u);
  EXPECT_EQ(frameRate(16), 58u);
  // The largest dt must not wrap the divisor to zero.
  EXPECT_EQ(frameRate(UINT32_MAX), 0u);
}

}  // namespace
