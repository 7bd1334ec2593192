// DDImage through the device trace: construction's steps and messages, the
// rectangles and flags of every draw, the opacity record, the registry, and
// images whose file or surface failed.
#include <gmock/gmock.h>

#include "framework/graphics_fixture.h"

namespace kelvara_test {
namespace {

using device::testing::failNext;
using device::testing::startTrace;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;

// Both coordinates are ignored, so a picture made with it is one flat colour. The tests here check
// sizes, rectangles and recorded calls, not pixel contents.
COLORREF grey(int, int) {
  return 0x808080;
}

TEST(DDImage, ConstructionLoadsCopiesKeysAndFreesTheBitmap) {
  Display display;
  Path path = display.picture("note.bmp", 30, 20, grey);
  // Recording starts once the picture file exists, so the steps checked below come from the
  // constructor alone.
  startTrace();
  DDImage image(path);
  EXPECT_EQ(image.getWidth(), 30);
  EXPECT_EQ(image.getHeight(), 20);
  EXPECT_THAT(messages(), IsEmpty());
  auto steps =
      calls({"SHLoadImageFile", "CreateSurface", "Restore", "StretchBlt", "SetColorKey", "DeleteObject"});
  // This must be a fatal check, because steps[5] would read past the end of a shorter list. It
  // also rules out a repeat of any of the six calls.
  ASSERT_THAT(steps, SizeIs(6));
  EXPECT_THAT(steps[0], HasSubstr("note.bmp"));
  EXPECT_THAT(steps[1], HasSubstr("dwFlags=0x7, dwCaps=0x80, dwWidth=30, dwHeight=20"));
  EXPECT_THAT(steps[2], HasSubstr("Restore("));
  EXPECT_THAT(steps[3], HasSubstr("0, 0, 30, 20"));
  // Black's own value is the key in either depth.
  EXPECT_THAT(steps[4], HasSubstr("key=0x0)"));
  // The bitmap goes last because the blit before it still reads from it. From then on the surface
  // holds the picture.
  EXPECT_THAT(steps[5], HasSubstr("DeleteObject("));
}

// The constructor has no early way out. A failed load leaves a size of 0 × 0, the surface of that
// size cannot be made, and the copy then has no target, which gives one message for each of the
// three steps.
TEST(DDImage, MissingFileIsReportedRegisteredAndHarmless) {
  Display display;
  Path path = display.missing();
  startTrace();
  DDImage image(path);
  EXPECT_THAT(messages(), ElementsAre("Could not load image file: " + path.narrow(),
                                      "CreateSurface for image failed!", "Could not copy image file!"));
  // Every step runs after the failure, reading and deleting the absent bitmap too.
  EXPECT_THAT(calls({"SHLoadImageFile", "GetObject", "CreateSurface", "DeleteObject"}),
              ElementsAre(HasSubstr("missing.bmp"), HasSubstr("GetObject(NULL, "),
                          HasSubstr("dwWidth=0, dwHeight=0"), HasSubstr("DeleteObject(NULL)")));
  // Construction's records are dropped here, so the empty blit list speaks for the draws alone and
  // the message check at the end sees nothing older.
  device::testing::clearTrace();
  drawEveryWay(image);
  EXPECT_THAT(calls({"Blt", "AlphaBlt"}), IsEmpty());
  EXPECT_EQ(image.restore(), -1);
  // Still listed: the restore pass of a new set-up meets it and fails.
  EXPECT_EQ(DirectDrawInit(nullptr), -1);
  // A single message also shows that the draws and image.restore() above failed silently; the text
  // belongs to the restore pass.
  EXPECT_THAT(messages(), ElementsAre("RestoreSurfaces Failed!"));
}

// A null name is handled as an empty string: the load is still tried and fails like that of a
// missing file, and the message ends right after its colon and space.
TEST(DDImage, NoFileNameIsAFailedLoadOfTheEmptyName) {
  Display display;
  startTrace();
  DDImage image(nullptr);
  EXPECT_THAT(calls({"SHLoadImageFile"}), ElementsAre(HasSubstr("(\"\")")));
  EXPECT_THAT(messages(), ElementsAre("Could not load image file: ", "CreateSurface for image failed!",
                                      "Could not copy image file!"));
  EXPECT_EQ(image.getWidth(), 0);
}

// The path has 9 + 400 + 4 = 413 characters. The load receives the first 259, which with a
// terminator make 260. The message is cut to 127 characters: 27 of fixed text and the first 100 of
// the path.
TEST(DDImage, LongPathsAreCutAndTheMessageStaysBounded) {
  Display display;
  std::wstring path = L"/no/such/" + std::wstring(400, L'x') + L".bmp";
  startTrace();
  DDImage image(path.c_str());
  auto loads = calls({"SHLoadImageFile"});
  ASSERT_THAT(loads, SizeIs(1));
  EXPECT_THAT(loads[0], HasSubstr("\"" + std::string(path.begin(), path.begin() + 259) + "\""));
  auto texts = messages();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0].size(), 127u);
  // Searching backwards from position 0 can match at the very start only, so this is a prefix
  // test.
  EXPECT_EQ(texts[0].rfind("Could not load image file: /no/such/xxx", 0), 0u);
}

// The file loads, so no load message appears; the chain starts one step later than for a missing
// file and still runs on into the copy.
TEST(DDImage, FailedSurfaceIsReportedAndLeavesTheImageHarmless) {
  Display display;
  Path path = display.picture("a.bmp", 8, 8, grey);
  startTrace();
  // The fault is set after the display exists, so that its set-up cannot use up the one failure
  // meant for the image.
  failNext("CreateSurface", DDERR_OUTOFMEMORY, 1);
  DDImage image(path);
  EXPECT_THAT(messages(), ElementsAre("CreateSurface for image failed!", "Could not copy image file!"));
  image.draw(0, 0, 8, 8);
  EXPECT_THAT(calls({"Blt"}), IsEmpty());
  EXPECT_EQ(image.restore(), -1);
}

TEST(DDImage, NoMemoryContextIsReported) {
  Display display;
  Path path = display.picture("a.bmp", 8, 8, grey);
  startTrace();
  // A result of 0 is a null context handle. The surface itself was made, so its message is absent
  // and the copy alone is reported as failed.
  failNext("CreateCompatibleDC", 0, 1);
  DDImage image(path);
  EXPECT_THAT(messages(), ElementsAre("CreateCompatibleDC failed!", "Could not copy image file!"));
}

// A case holds fragments looked for in a single Blt record. The result defaults to success, so the
// rows whose rectangles the device refuses are the ones that name another value.
struct DrawCase {
  const char* name;
  int pictureWidth;
  void (*draw)(DDImage&);
  const char* dest;
  const char* sourceAndFlags;
  const char* result = "-> 0x0";
};

TEST(DDImage, EveryDrawMakesOneBlitWithItsRectanglesAndFlags) {
  // Destinations are given as position and size but recorded as edges: 10, 20, 30, 40 becomes
  // {10,20,40,60}. A frame's left edge is its number times its width, 2 × 20 = 40. Sums and
  // products stop at the int limits instead of wrapping: frame INT32_MAX has both edges at
  // 2147483647, and -10 + INT32_MIN stays at -2147483648. Such rectangles are empty or reversed,
  // and the blit is still made and fails.
  const DrawCase cases[] = {
      {"whole, narrow: keyed", 100, [](DDImage& i) { i.draw(10, 20, 30, 40); }, "dest={10,20,40,60}",
       "src={0,0,100,50}, flags=0x8000)"},
      {"whole, screen wide: opaque", 240, [](DDImage& i) { i.draw(-5, 0, 480, 50); }, "dest={-5,0,475,50}",
       "src={0,0,240,50}, flags=0x0)"},
      {"edges, h below the screen width: keyed", 100,
       [](DDImage& i) { i.draw(50, 10, 100, 50, 0, 0, 60, 239); }, "dest={0,0,60,239}",
       "src={50,10,100,50}, flags=0x8000)"},
      {"edges, h at the screen width: opaque", 100, [](DDImage& i) { i.draw(0, 0, 50, 50, 1, 2, 3, 240); },
       "dest={1,2,4,242}", "src={0,0,50,50}, flags=0x0)"},
      {"frame 2 of 20-wide frames", 100, [](DDImage& i) { i.drawFrame(2, 5, 6, 20, 30); }, "dest={5,6,25,36}",
       "src={40,0,60,50}, flags=0x8000)"},
      {"frame as high as the screen is wide", 100, [](DDImage& i) { i.drawFrame(0, 0, 0, 20, 300); },
       "dest={0,0,20,300}", "src={0,0,20,50}, flags=0x0)"},
      {"frame past the int range", 100, [](DDImage& i) { i.drawFrame(INT32_MAX, 0, 0, 20, 30); },
       "dest={0,0,20,30}", "src={2147483647,0,2147483647,50}, flags=0x8000)", "-> 0x88760096"},
      {"extent below the int range", 100, [](DDImage& i) { i.draw(-10, 0, INT32_MIN, 50); },
       "dest={-10,0,-2147483648,50}", "src={0,0,100,50}, flags=0x8000)", "-> 0x88760096"},
  };
  Display display;
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(c.name);
    DDImage image(display.picture("p.bmp", c.pictureWidth, 50, grey));
    startTrace();
    // The image is already built at this point, so the record holds this case's draw and nothing
    // of its construction or of earlier cases.
    device::testing::clearTrace();
    c.draw(image);
    auto blits = calls({"Blt"});
    ASSERT_THAT(blits, SizeIs(1));
    EXPECT_THAT(blits[0], HasSubstr(c.dest));
    EXPECT_THAT(blits[0], HasSubstr(c.sourceAndFlags));
    EXPECT_THAT(blits[0], HasSubstr(c.result));
  }
}

TEST(DDImage, OpacityRecordKeepsColourFullAndTakesAlphasLowByte) {
  struct Case {
    int alpha;
    const char* factors;
  };
  // Only the low byte of alpha counts, without clamping: 256 is 0x100 and gives 0, 511 is 0x1FF
  // and gives 255, and -1 has all bits set and gives 255.
  const Case cases[] = {{0, "factors=255/255/255/0"},
                        {128, "factors=255/255/255/128"},
                        {256, "factors=255/255/255/0"},
                        {511, "factors=255/255/255/255"},
                        {-1, "factors=255/255/255/255"}};
  Display display;
  // One image serves all the cases, so an alpha left over from an earlier draw would show up in
  // the next case.
  DDImage image(display.picture("p.bmp", 100, 50, grey));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alpha);
    startTrace();
    device::testing::clearTrace();
    image.alphaDraw(1, 2, 3, 4, c.alpha);
    image.alphaDraw(10, 0, 20, 50, 1, 2, 3, 4, c.alpha);
    // Frame 1 at a width of 30 reads columns 30 to 60 over the full picture height, and lands from
    // x = 1 to 31.
    image.alphaDrawFrame(1, 1, 2, 30, 4, c.alpha);
    auto blends = calls({"AlphaBlt"});
    ASSERT_THAT(blends, SizeIs(3));
    EXPECT_THAT(blends[0], HasSubstr("dest={1,2,4,6}"));
    EXPECT_THAT(blends[0], HasSubstr("src={0,0,100,50}, flags=0x0"));
    EXPECT_THAT(blends[1], HasSubstr("src={10,0,20,50}"));
    EXPECT_THAT(blends[2], HasSubstr("dest={1,2,31,6}"));
    EXPECT_THAT(blends[2], HasSubstr("src={30,0,60,50}"));
    for (const std::string& blend : blends) EXPECT_THAT(blend, HasSubstr(c.factors));
  }
}

TEST(DDImage, TwoImagesOfOneFileAreTwoSurfacesAndTwoEntries) {
  Display display;
  Path path = display.picture("same.bmp", 8, 8, grey);
  DDImage first(path);
  DDImage second(path);
  startTrace();
  EXPECT_EQ(DirectDrawInit(nullptr), 0);
  // The restore pass loads the file again for each image, even though both name the same one;
  // nothing is shared by path.
  EXPECT_THAT(calls({"SHLoadImageFile"}), SizeIs(2));
  auto restores = calls({"Restore"});
  // Three restores for two images: the first record is not an image's, which is why the comparison
  // uses entries 1 and 2.
  ASSERT_THAT(restores, SizeIs(3));
  EXPECT_NE(restores[1], restores[2]) << "each image restores its own surface";
}

}  // namespace
}  // namespace kelvara_test
