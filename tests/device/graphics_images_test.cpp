// Picture files: BMP of every depth and JPEG (baseline and progressive)
// through SHLoadImageFile, broken files, and the Imaging API.
#include <cstdlib>

#include <device/com.h>
#include <device/imaging.h>
#include <device/shell_images.h>

#include "graphics_support.h"

using namespace graphics_test;

namespace {

// Each byte of the narrow path becomes one wide character, which is right for ASCII paths. An
// empty name yields the images directory itself.
std::wstring fixture(const char* name) {
  std::string path = std::string(BEATWICK_FIXTURES) + "/images/" + name;
  return std::wstring(path.begin(), path.end());
}

// The 4 × 3 pattern of the fixture script, as COLORREFs.
constexpr COLORREF kPattern[3][4] = {
    {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF},
    {0x000000, 0x808080, 0x00FFFF, 0xFF00FF},
    {0xFFFF00, 0x102040, 0x204010, 0x401020},
};

// Takes over the bitmap and keeps it selected into a memory DC so that GetPixel can read it. The
// caller must not delete a bitmap handed to it, since the destructor does.
struct Selected {
  explicit Selected(HBITMAP b) : bitmap(b) {
    dc = CreateCompatibleDC(nullptr);
    previous = SelectObject(dc, bitmap);
  }
  ~Selected() {
    // The previous object goes back first, because GDI does not delete a bitmap that is still
    // selected into a DC.
    SelectObject(dc, previous);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  HBITMAP bitmap;
  HDC dc;
  HGDIOBJ previous;
};

::testing::AssertionResult near(COLORREF seen, COLORREF wanted, int tolerance) {
  // Compares red, green and blue separately, so the tolerance holds for each channel and not for
  // their sum. With a tolerance of 10, 0x0A00F8 is near 0x0000FF: red is off by 7 and blue by 10.
  // The first channel outside the tolerance decides the result.
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((seen >> shift) & 0xFF) - static_cast<int>((wanted >> shift) & 0xFF)) >
        tolerance)
      return ::testing::AssertionFailure() << std::hex << "seen 0x" << seen << " is not within " << std::dec
                                           << tolerance << " of 0x" << std::hex << wanted;
  return ::testing::AssertionSuccess();
}

}  // namespace

// Every depth is compared exactly with the same table, since a 32-bit display keeps all eight bits
// of each channel. The top-down file must give the same rows as the others, so a loader that
// ignores the stored row order fails here.
TEST(ShellImages, BmpOfEveryDepthGivesThePattern) {
  for (const char* name :
       {"pattern4.bmp", "pattern8.bmp", "pattern24.bmp", "pattern32.bmp", "pattern24_topdown.bmp"}) {
    SCOPED_TRACE(name);
    Display display(32);
    HBITMAP bitmap = SHLoadImageFile(fixture(name).c_str());
    ASSERT_NE(bitmap, nullptr);
    BITMAP info{};
    ASSERT_EQ(GetObject(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 4);
    EXPECT_EQ(info.bmHeight, 3);
    // From here on the bitmap belongs to `s`. Being declared after the display, `s` is destroyed
    // first, while the device is still there.
    Selected s(bitmap);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(GetPixel(s.dc, x, y), kPattern[y][x]) << x << "," << y;
  }
}

TEST(ShellImages, OneBitBmpAndTheSixteenBitDisplay) {
  Display display(16);
  Selected checker(SHLoadImageFile(fixture("pattern1.bmp").c_str()));
  ASSERT_NE(checker.bitmap, nullptr);
  // White at the origin with black to its right and below it shows that both the bit order within
  // a row and the row order are right.
  EXPECT_EQ(GetPixel(checker.dc, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(GetPixel(checker.dc, 1, 0), 0u);
  EXPECT_EQ(GetPixel(checker.dc, 0, 1), 0u);
  Selected pattern(SHLoadImageFile(fixture("pattern24.bmp").c_str()));
  // 0x80 keeps 5 bits in red and blue: 16, widened to 16 * 8 + 16 / 4 = 132, or 0x84. Green keeps
  // 6 bits: 32, widened to 32 * 4 + 32 / 16 = 130, or 0x82.
  EXPECT_EQ(GetPixel(pattern.dc, 1, 1), 0x848284u) << "grey quantized to RGB565";
  // Channels of 0 and 255 come through RGB565 unchanged, so this colour is still compared exactly.
  EXPECT_EQ(GetPixel(pattern.dc, 3, 1), 0xFF00FFu);
}

TEST(ShellImages, JpegBaselineAndProgressive) {
  for (const char* name : {"halves.jpg", "halves_progressive.jpg"}) {
    for (int depth : {16, 32}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(depth));
      Display display(depth);
      Selected s(SHLoadImageFile(fixture(name).c_str()));
      ASSERT_NE(s.bitmap, nullptr);
      BITMAP info{};
      GetObject(s.bitmap, sizeof info, &info);
      EXPECT_EQ(info.bmWidth, 16);
      EXPECT_EQ(info.bmHeight, 8);
      // A COLORREF has red in its low byte, so the left probe expects red and the right one blue.
      // The tolerance covers JPEG loss and, at depth 16, the rounding to RGB565; the probes stay
      // near the outer edges, away from where the colours meet.
      EXPECT_TRUE(near(GetPixel(s.dc, 2, 3), 0x0000FF, 10));
      EXPECT_TRUE(near(GetPixel(s.dc, 13, 5), 0xFF0000, 10));
    }
  }
}

// Each kind of unreadable input must end in a null handle, including the empty name, which makes
// the path a directory.
TEST(ShellImages, MissingTruncatedAndCorruptFilesGiveNoBitmap) {
  Display display;
  for (const char* name : {"missing.bmp", "truncated.bmp", "truncated.jpg", "corrupt.jpg", "huge.bmp",
                           "not_a_picture.bmp", "make_images.py", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(SHLoadImageFile(fixture(name).c_str()), nullptr);
  }
  EXPECT_EQ(SHLoadImageFile(nullptr), nullptr);
  // Counted while the display is still alive, so a bitmap left over from a failed load shows up
  // here instead of vanishing with the session.
  EXPECT_EQ(device::testing::liveGdiObjects(), 0);
}

TEST(ShellImages, BackslashesAndDoubledSeparatorsAreRead) {
  Display display;
  std::wstring path = fixture("pattern24.bmp");
  // The escaped literal is two backslashes, so the path ends in `images\\pattern24.bmp`. One load
  // thus checks both the foreign separator and its doubling.
  std::wstring windowsStyle = path.substr(0, path.rfind(L'/')) + L"\\\\pattern24.bmp";
  HBITMAP bitmap = SHLoadImageFile(windowsStyle.c_str());
  EXPECT_NE(bitmap, nullptr);
  DeleteObject(bitmap);
}

namespace {

// Keeps COM initialized for a scope. Interfaces obtained in that scope have to be released before
// it ends.
struct Com {
  Com() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  ~Com() { CoUninitialize(); }
};

// The caller owns the one reference returned, or gets null on failure. EXPECT is used because
// gtest's ASSERT macros work only in functions returning void; callers that depend on the pointer
// check it themselves.
IImagingFactory* factory() {
  IImagingFactory* f = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                             reinterpret_cast<void**>(&f)),
            S_OK);
  return f;
}

}  // namespace

TEST(Imaging, FactoryAndImagesCountTheirReferences) {
  Display display;
  Com com;
  IImagingFactory* f = factory();
  ASSERT_NE(f, nullptr);
  // Creation leaves one reference, so AddRef reports 2 and the matching Release goes back to 1.
  EXPECT_EQ(f->AddRef(), 2u);
  EXPECT_EQ(f->Release(), 1u);

  IImage* image = nullptr;
  ASSERT_EQ(f->CreateImageFromFile(fixture("halves.jpg").c_str(), &image), S_OK);
  ImageInfo info{};
  ASSERT_EQ(image->GetImageInfo(&info), S_OK);
  EXPECT_EQ(info.Width, 16u);
  EXPECT_EQ(info.Height, 8u);
  EXPECT_EQ(image->AddRef(), 2u);
  EXPECT_EQ(image->Release(), 1u);

  // Starts as a non-null dummy, so the null check below proves that a failed call clears its
  // output.
  IImage* none = reinterpret_cast<IImage*>(1);
  EXPECT_EQ(f->CreateImageFromFile(fixture("truncated.jpg").c_str(), &none), E_FAIL);
  EXPECT_EQ(none, nullptr);

  // The image outlives the factory that made it.
  EXPECT_EQ(f->Release(), 0u);
  EXPECT_EQ(image->GetImageInfo(&info), S_OK);
  EXPECT_EQ(image->Release(), 0u);
}

TEST(Imaging, DrawPutsThePictureIntoTheRectangle) {
  Display display(32);
  Com com;
  IImagingFactory* f = factory();
  IImage* image = nullptr;
  ASSERT_EQ(f->CreateImageFromFile(fixture("pattern24.bmp").c_str(), &image), S_OK);
  IDirectDrawSurface* s = display.offscreen(12, 8);
  HDC dc;
  ASSERT_EQ(s->GetDC(&dc), DD_OK);
  // Right and bottom are exclusive: `doubled` is 8 by 6 pixels, twice the picture each way.
  // `empty` is drawn last, so the pixel checks also show that it leaves the picture at the origin
  // alone.
  RECT own{0, 0, 4, 3}, doubled{4, 0, 12, 6}, empty{0, 0, 0, 0};
  EXPECT_EQ(image->Draw(dc, &own, nullptr), S_OK);
  EXPECT_EQ(image->Draw(dc, &doubled, nullptr), S_OK);
  EXPECT_EQ(image->Draw(dc, &empty, nullptr), S_OK);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(GetPixel(dc, x, y), kPattern[y][x]);
      // Each source pixel becomes a 2 by 2 block, and this reads its lower right pixel. For x = 3,
      // y = 2 that is (11, 5), the last pixel inside the doubled rectangle.
      EXPECT_EQ(GetPixel(dc, 4 + 2 * x + 1, 2 * y + 1), kPattern[y][x]);
    }
  }
  ASSERT_EQ(s->ReleaseDC(dc), DD_OK);
  image->Release();
  f->Release();
}
