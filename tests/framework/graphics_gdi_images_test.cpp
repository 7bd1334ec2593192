// SimpleImage and Image drawn onto a memory context in both depths, and the
// imaging factory that the Image objects share.
#include <gmock/gmock.h>

#include <device/com.h>

#include "framework/graphics_fixture.h"
#include "support/com_apartment.h"

namespace kelvara_test {
namespace {

using device::testing::startTrace;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;

// A red picture of 6 x 4.
Path redPicture(Display& display) {
  return display.picture("red.bmp", 6, 4, [](int, int) { return kRed; });
}

// The red picture and a memory context to draw it on, with COM open; the
// context goes however the test ends.
struct ImageScene {
  // Declaring the copy constructor, even as deleted, removes the implicit default one, so it is
  // asked for here.
  ImageScene() = default;
  // The body runs before the members are destroyed, so the context is gone when `display` counts
  // the contexts still alive.
  ~ImageScene() { DeleteDC(dc); }
  ImageScene(const ImageScene&) = delete;
  ImageScene& operator=(const ImageScene&) = delete;

  // The order of the members matters: `path` is written into the display's home, and destruction
  // in reverse closes COM before the display is torn down.
  Display display;
  test_support::ComApartment com;
  Path path = redPicture(display);
  HDC dc = CreateCompatibleDC(nullptr);
};

// Left half magenta, right half red.
COLORREF magentaRed(int x, int) {
  // The split at column 2 suits pictures 4 wide: columns 0 and 1 are magenta, 2 and 3 red.
  return x < 2 ? kMagenta : kRed;
}

// A 40 × 20 memory context painted white, the target of the GDI images.
class Canvas {
 public:
  // The white ground is itself drawn by SimpleImage::StretchDraw, so the tests on this canvas
  // depend on that call being opaque.
  explicit Canvas(Display& display) : dc_(CreateCompatibleDC(nullptr)) {
    bitmap_ = CreateCompatibleBitmap(dc_, 40, 20);
    // The context's first bitmap is kept, because it has to be selected again before the new one
    // can be deleted.
    previous_ = SelectObject(dc_, bitmap_);
    SimpleImage white(display.picture("white.bmp", 2, 2, [](int, int) { return kWhite; }));
    white.StretchDraw(dc_, 0, 0, 40, 20);
  }
  ~Canvas() {
    // GDI does not delete a bitmap that is selected into a context, so the old one goes back
    // first, then the bitmap and the context are deleted.
    SelectObject(dc_, previous_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  COLORREF at(int x, int y) const { return GetPixel(dc_, x, y); }
  // Takes all 20 rows of the given columns, row by row, so that two areas of equal width can be
  // compared as lists.
  std::vector<COLORREF> block(int left, int width) const {
    std::vector<COLORREF> pixels;
    for (int y = 0; y < 20; ++y)
      for (int x = left; x < left + width; ++x) pixels.push_back(at(x, y));
    return pixels;
  }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ previous_;
};

// Runs its tests at the depth given as parameter. `canvas` comes after `display` because it needs
// the display's home for its white picture, and so its bitmap and context are freed before the
// display checks for leaks.
class GdiImages : public testing::TestWithParam<int> {
 protected:
  Display display{GetParam()};
  Canvas canvas{display};
};

// Doubling the 4 × 4 picture puts the magenta half on columns 0 to 3, which stay white, and the
// red half on 4 to 7. The compared blocks are 10 wide, so they also take in two untouched columns.
TEST_P(GdiImages, DrawAndClipDrawStretchTheWholeBitmapLeavingMagentaOut) {
  SimpleImage image(display.picture("keyed.bmp", 4, 4, magentaRed));
  image.Draw(canvas.dc(), 0, 0, 8, 8);
  image.ClipDraw(canvas.dc(), 20, 0, 8, 8);
  EXPECT_TRUE(sameColor(canvas.at(3, 7), kWhite));
  EXPECT_TRUE(sameColor(canvas.at(4, 0), kRed));
  EXPECT_TRUE(sameColor(canvas.at(7, 7), kRed));
  EXPECT_TRUE(sameColor(canvas.at(8, 0), kWhite));
  EXPECT_EQ(canvas.block(0, 10), canvas.block(20, 10));
}

// Magenta is not left out here. At 4 × 4 the picture keeps its size, and column 4 is the first
// outside it.
TEST_P(GdiImages, StretchDrawIsOpaque) {
  SimpleImage image(display.picture("keyed.bmp", 4, 4, magentaRed));
  image.StretchDraw(canvas.dc(), 0, 0, 4, 4);
  EXPECT_TRUE(sameColor(canvas.at(0, 0), kMagenta));
  EXPECT_TRUE(sameColor(canvas.at(3, 3), kRed));
  EXPECT_TRUE(sameColor(canvas.at(4, 0), kWhite));
}

// 256 has low bits 0 and leaves the ground white like 0, while 511 has low bits 255 and covers it
// fully.
TEST_P(GdiImages, BlendTakesTheLowEightBitsOfAlpha) {
  SimpleImage image(display.picture("red.bmp", 2, 2, [](int, int) { return kRed; }));
  image.Blend(canvas.dc(), 0, 0, 4, 4, 0);
  image.Blend(canvas.dc(), 10, 0, 4, 4, 256);
  image.Blend(canvas.dc(), 20, 0, 4, 4, 511);
  EXPECT_TRUE(sameColor(canvas.at(1, 1), kWhite));
  EXPECT_TRUE(sameColor(canvas.at(11, 1), kWhite));
  EXPECT_TRUE(sameColor(canvas.at(21, 1), kRed));
}

TEST_P(GdiImages, ImageDrawsAtItsOwnOrTheGivenSize) {
  test_support::ComApartment com;
  ASSERT_TRUE(com.ok());
  {
    Image image(redPicture(display));
    // At its own 6 × 4 the picture covers columns 2 to 7 and rows 2 to 5. The sized draw covers
    // columns 20 to 31 and rows 0 to 7. The checks below test the last pixels inside and the first
    // outside.
    image.Draw(canvas.dc(), 2, 2);
    image.Draw(canvas.dc(), 20, 0, 12, 8);
  }
  EXPECT_TRUE(sameColor(canvas.at(2, 2), kRed));
  EXPECT_TRUE(sameColor(canvas.at(7, 5), kRed));
  EXPECT_TRUE(sameColor(canvas.at(8, 2), kWhite));
  EXPECT_TRUE(sameColor(canvas.at(2, 6), kWhite));
  EXPECT_TRUE(sameColor(canvas.at(31, 7), kRed));
  EXPECT_TRUE(sameColor(canvas.at(32, 0), kWhite));
  EXPECT_TRUE(sameColor(canvas.at(20, 8), kWhite));
}

INSTANTIATE_TEST_SUITE_P(Depths, GdiImages, testing::Values(16, 32),
                         [](const testing::TestParamInfo<int>& info) {
                           return "Depth" + std::to_string(info.param);
                         });

// A plain TEST does not use the fixture of the same name, so the display and context are made
// here.
TEST(GdiImages, MissingFilesDrawNothing) {
  Display display;
  test_support::ComApartment com;
  ASSERT_TRUE(com.ok());
  HDC dc = CreateCompatibleDC(nullptr);
  startTrace();
  {
    SimpleImage simple(display.missing());
    Image image(display.missing());
    simple.Draw(dc, 0, 0, 4, 4);
    simple.StretchDraw(dc, 0, 0, 4, 4);
    simple.Blend(dc, 0, 0, 4, 4, 100);
    image.Draw(dc, 0, 0, 4, 4);
    image.Draw(dc, 0, 0);
  }
  EXPECT_THAT(calls({"TransparentImage", "StretchBlt", "AlphaBlend", "Draw"}), IsEmpty());
  // Unlike DDImage, neither class shows a message for a file that cannot be loaded.
  EXPECT_THAT(messages(), IsEmpty());
  DeleteDC(dc);
}

TEST(GdiImages, SimpleImageWithoutAMemoryContextDrawsNothing) {
  Display display;
  SimpleImage simple(display.picture("p.bmp", 4, 4, [](int, int) { return kRed; }));
  HDC dc = CreateCompatibleDC(nullptr);
  startTrace();
  // Three faults serve the three draws, as each asks for a memory context of its own. `dc` was
  // made before, so it is not affected.
  device::testing::failNext("CreateCompatibleDC", 0, 3);
  simple.Draw(dc, 0, 0, 4, 4);
  simple.StretchDraw(dc, 0, 0, 4, 4);
  simple.Blend(dc, 0, 0, 4, 4, 100);
  device::testing::clearFaults();
  // DeleteDC is listed as well: a context that was never had must not be released.
  EXPECT_THAT(calls({"SelectObject", "TransparentImage", "StretchBlt", "AlphaBlend", "DeleteDC"}), IsEmpty());
  DeleteDC(dc);
}

TEST(GdiImages, ImageWithoutItsInfoHasNoSize) {
  ImageScene scene;
  ASSERT_TRUE(scene.com.ok());
  startTrace();
  {
    Image sized(scene.path);
    // Armed after `sized` has read its info, so only `unsized` is affected.
    device::testing::failNext("GetImageInfo", E_FAIL);
    Image unsized(scene.path);
    sized.Draw(scene.dc, 5, 6);
    unsized.Draw(scene.dc, 5, 6);
  }
  auto draws = calls({"Draw"});
  ASSERT_THAT(draws, SizeIs(2));
  // The rectangle is given by its edges: 5 + 6 = 11 and 6 + 4 = 10. Without the info the size is 0
  // × 0, so the draw is still made but with an empty rectangle.
  EXPECT_THAT(draws[0], HasSubstr("{5,6,11,10}"));
  EXPECT_THAT(draws[1], HasSubstr("{5,6,5,6}"));
  EXPECT_THAT(messages(), IsEmpty());
}

TEST(ImagingFactory, SharedByLiveImagesAndMadeAgainAfterTheLast) {
  ImageScene scene;
  ASSERT_TRUE(scene.com.ok());
  startTrace();
  {
    Image first(scene.path);
    Image second(scene.path);
    Image missing(scene.display.missing());
  }
  auto created = calls({"CoCreateInstance"});
  ASSERT_THAT(created, SizeIs(1));
  EXPECT_THAT(created[0], HasSubstr("327ABDA8-072B-11D3-9D7B-0000F81EF32E"));
  EXPECT_THAT(created[0], HasSubstr(", 0x1, "));
  EXPECT_THAT(created[0], HasSubstr("327ABDA7-072B-11D3-9D7B-0000F81EF32E"));
  // The missing file is tried through the same factory, so three attempts share one
  // CoCreateInstance.
  EXPECT_THAT(calls({"CreateImageFromFile"}), SizeIs(3));

  device::testing::clearTrace();
  // Declared after `scene`, so it is destroyed before COM is closed.
  Image later(scene.path);
  EXPECT_THAT(calls({"CoCreateInstance"}), SizeIs(1)) << "the factory went with the last image";
}

TEST(ImagingFactory, AnImageWithoutItDrawsNothingAndTheNextAsksAgain) {
  ImageScene scene;
  ASSERT_TRUE(scene.com.ok());
  startTrace();
  device::testing::failNext("CoCreateInstance", E_FAIL);
  {
    Image none(scene.path);
    none.Draw(scene.dc, 0, 0);
    none.Draw(scene.dc, 0, 0, 4, 4);
  }
  EXPECT_THAT(calls({"CreateImageFromFile", "Draw"}), IsEmpty());
  { Image later(scene.path); }
  // The failed request is not remembered: the next image asks again, which makes two calls.
  EXPECT_THAT(calls({"CoCreateInstance"}), SizeIs(2));
}

}  // namespace
}  // namespace kelvara_test
