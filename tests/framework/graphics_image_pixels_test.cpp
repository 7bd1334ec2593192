// DDImage's pixels in both display depths: opaque and keyed draws, frames of
// a strip, source rectangles by their edges, and constant opacity.
#include "framework/graphics_fixture.h"

namespace kelvara_test {
namespace {

// Draws small pictures through DDImage onto the back buffer and reads single pixels back as
// colours, at 16 and at 32 bits. The tests paint the buffer white first, so a pixel left out by
// the colour key shows white and can be told from one drawn. The images are locals of the tests
// while the display belongs to the fixture, so they are gone before it is torn down and checked
// for leaks.
class DDImagePixels : public testing::TestWithParam<int> {
 protected:
  Display display{GetParam()};
};

// Left half black, right half red.
COLORREF halfBlack(int x, int width) {
  return x < width / 2 ? kBlack : kRed;
}

// A picture 240 wide matches the screen and is copied whole, black included; at 200 wide the black
// is left out.
TEST_P(DDImagePixels, ScreenWidePictureIsOpaqueNarrowerIsKeyed) {
  display.paint(kWhite);
  DDImage wide(display.picture("wide.bmp", 240, 4, [](int x, int) { return halfBlack(x, 240); }));
  DDImage narrow(display.picture("narrow.bmp", 200, 4, [](int x, int) { return halfBlack(x, 200); }));
  wide.draw(0, 0, 240, 4);
  narrow.draw(0, 10, 200, 4);
  EXPECT_TRUE(sameColor(display.pixel(10, 1), kBlack));
  EXPECT_TRUE(sameColor(display.pixel(200, 1), kRed));
  EXPECT_TRUE(sameColor(display.pixel(10, 11), kWhite)) << "black is the narrow picture's key";
  EXPECT_TRUE(sameColor(display.pixel(150, 11), kRed));
}

// Frame 1 of the strip is columns 4 to 7. The height doubles from 4 to 8, so row 7 is the last one
// drawn.
TEST_P(DDImagePixels, DrawFrameTakesTheFramesColumns) {
  display.paint(kWhite);
  const COLORREF frames[] = {kRed, kGreen, kBlue};
  DDImage strip(display.picture("strip.bmp", 12, 4, [&](int x, int) { return frames[x / 4]; }));
  for (int frame = 0; frame < 3; ++frame) {
    strip.drawFrame(frame, 20 * frame, 0, 4, 8);
    for (int x = 20 * frame; x < 20 * frame + 4; ++x) {
      EXPECT_TRUE(sameColor(display.pixel(x, 7), frames[frame])) << "frame " << frame << " x " << x;
    }
    EXPECT_TRUE(sameColor(display.pixel(20 * frame + 4, 0), kWhite)) << "drawn at the frame's own width";
  }
}

// For a frame, the drawn height is what is held against the screen's width of 240: at 239 black is
// still left out, at 240 it is drawn.
TEST_P(DDImagePixels, FrameAsHighAsTheScreenIsWideIsOpaque) {
  display.paint(kWhite);
  DDImage strip(display.picture("strip.bmp", 8, 4, [](int, int) { return kBlack; }));
  strip.drawFrame(1, 0, 0, 4, 239);
  strip.drawFrame(0, 10, 0, 4, 240);
  EXPECT_TRUE(sameColor(display.pixel(1, 1), kWhite));
  EXPECT_TRUE(sameColor(display.pixel(11, 1), kBlack));
}

TEST_P(DDImagePixels, SourceRectangleIsGivenByItsEdges) {
  display.paint(kWhite);
  DDImage picture(display.picture("halves.bmp", 8, 4, [](int x, int) { return x < 4 ? kRed : kBlue; }));
  // The edges 4, 0, 8, 4 select the blue columns 4 to 7, which are stretched over 16 columns;
  // column 16 stays white.
  picture.draw(4, 0, 8, 4, 0, 0, 16, 4);
  EXPECT_TRUE(sameColor(display.pixel(0, 0), kBlue));
  EXPECT_TRUE(sameColor(display.pixel(15, 3), kBlue));
  EXPECT_TRUE(sameColor(display.pixel(16, 0), kWhite));
}

TEST_P(DDImagePixels, WholePictureStretchesToTheRectangle) {
  display.paint(kWhite);
  DDImage picture(display.picture("halves.bmp", 4, 2, [](int x, int) { return x < 2 ? kRed : kBlue; }));
  picture.draw(0, 0, 4, 2);
  // Ten times the size moves the colour change from column 2 to column 20, and the last row is 10
  // + 20 - 1 = 29.
  picture.draw(0, 10, 40, 20);
  EXPECT_TRUE(sameColor(display.pixel(1, 1), kRed));
  EXPECT_TRUE(sameColor(display.pixel(2, 1), kBlue));
  EXPECT_TRUE(sameColor(display.pixel(19, 29), kRed));
  EXPECT_TRUE(sameColor(display.pixel(20, 29), kBlue));
  EXPECT_TRUE(sameColor(display.pixel(40, 29), kWhite));
}

TEST_P(DDImagePixels, OpacityUsesTheLowEightBitsAndIgnoresTheKey) {
  struct Case {
    int alpha;
    COLORREF expected;
  };
  // Only the low eight bits count, so 256 acts as 0 and 511 as 255. At 255 the black shows, though
  // a keyed draw would leave it out.
  const Case cases[] = {{0, kWhite}, {256, kWhite}, {255, kBlack}, {511, kBlack}};
  DDImage picture(display.picture("black.bmp", 4, 4, [](int, int) { return kBlack; }));
  for (const Case& c : cases) {
    // Painted again for each case, or black from an earlier one would remain.
    display.paint(kWhite);
    picture.alphaDraw(0, 0, 4, 4, c.alpha);
    picture.alphaDraw(0, 0, 4, 4, 10, 0, 4, 4, c.alpha);
    picture.alphaDrawFrame(0, 20, 0, 4, 4, c.alpha);
    // One column inside each of the three draws, which start at 0, 10 and 20.
    for (int x : {1, 11, 21})
      EXPECT_TRUE(sameColor(display.pixel(x, 1), c.expected)) << c.alpha << " at " << x;
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, DDImagePixels, testing::Values(16, 32),
                         [](const testing::TestParamInfo<int>& info) {
                           return "Depth" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace kelvara_test
