// GDI: pixels in the surface's own format, memory contexts and selection,
// stretching, transparent and blended copies, and text.
#include <algorithm>
#include <random>

#include "gdi/gdi_objects.h"
#include "graphics_support.h"
#include "text/font_face.h"

using namespace graphics_test;
using V = std::vector<uint32_t>;

namespace {

// A memory context with a bitmap of its own selected.
struct MemoryBitmap {
  // The bitmap that the context came with is kept in previous, so that the destructor can put it
  // back.
  MemoryBitmap(int width, int height) {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, width, height);
    previous = SelectObject(dc, bitmap);
  }
  // The order matters: DeleteObject refuses a bitmap that is still selected, so the old one goes
  // back first, then the bitmap and the context are deleted.
  ~MemoryBitmap() {
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  // Colours are given row by row. With a width of 2, the fourth colour (i = 3) lands at column 1
  // of row 1.
  void set(const std::vector<COLORREF>& colours, int width) {
    for (size_t i = 0; i < colours.size(); ++i)
      SetPixel(dc, static_cast<int>(i % width), static_cast<int>(i / width), colours[i]);
  }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ previous;
};

std::vector<COLORREF> row(HDC dc, int width, int y = 0) {
  std::vector<COLORREF> out;
  for (int x = 0; x < width; ++x) out.push_back(GetPixel(dc, x, y));
  return out;
}

// COLORREF has red in its low byte, so kRed is 0x0000FF here although a 32-bit surface stores the
// same red as 0xFF0000.
constexpr COLORREF kRed = 0x0000FF, kMagenta = 0xFF00FF, kWhite = 0xFFFFFF;

}  // namespace

// SetPixel must return the colour the surface could hold, not the one asked for. At 16 bits, 0x80
// becomes 16 in five bits and 32 in six, which gives 0x8410 raw; widened again by repeating the
// top bits, these read back as 0x84 and 0x82.
TEST(Gdi, SetPixelStoresInTheSurfaceFormat) {
  struct Case {
    int depth;
    COLORREF written, readBack;
    uint32_t raw;
  };
  const Case cases[] = {
      {16, 0x808080, 0x848284, 0x8410},  // RGB565 keeps 5, 6 and 5 bits
      {16, kMagenta, kMagenta, 0xF81F},
      {16, 0x000000, 0x000000, 0x0000},
      {32, 0x808080, 0x808080, 0x808080},
      {32, 0x123456, 0x123456, 0x563412},  // COLORREF is blue-green-red, the pixel red-green-blue
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.depth) + " " + std::to_string(c.written));
    Display display(c.depth);
    IDirectDrawSurface* s = display.offscreen(2, 2);
    HDC dc;
    ASSERT_EQ(s->GetDC(&dc), DD_OK);
    EXPECT_EQ(SetPixel(dc, 1, 0, c.written), c.readBack);
    EXPECT_EQ(GetPixel(dc, 1, 0), c.readBack);
    // Column 2 is one past the right edge of the 2 x 2 surface, and column -1 below is one before
    // the left.
    EXPECT_EQ(GetPixel(dc, 2, 0), CLR_INVALID);
    EXPECT_EQ(SetPixel(dc, -1, 0, c.written), CLR_INVALID);
    ASSERT_EQ(s->ReleaseDC(dc), DD_OK);
    // Raw pixels come row by row, so index 1 is (1, 0). The three zeros show that the refused
    // write at column -1 did not spill into a neighbour. The context is released before the
    // surface is read.
    EXPECT_EQ(rawPixels(s), (V{0, c.raw, 0, 0}));
  }
}

// Follows two bitmaps and a font through selection, refusal and deletion, and ends with the counts
// of live objects and contexts back at zero. The steps depend on one another: whether a handle can
// be deleted or selected is decided by where it was selected just before.
TEST(Gdi, SelectObjectReturnsWhatItReplaced) {
  device::testing::Session session;
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  HBITMAP a = CreateCompatibleBitmap(dc, 3, 2), b = CreateCompatibleBitmap(dc, 1, 1);
  HGDIOBJ initial = SelectObject(dc, a);
  ASSERT_NE(initial, nullptr);
  EXPECT_EQ(SelectObject(dc, b), a);
  EXPECT_EQ(DeleteObject(b), FALSE) << "a selected bitmap stays";
  HDC other = CreateCompatibleDC(dc);
  EXPECT_EQ(SelectObject(other, b), nullptr) << "one context at a time";
  // This also shows that the refused deletion and the refused selection into the other context
  // left b where it was. Only now that it is out of dc can it be deleted.
  EXPECT_EQ(SelectObject(dc, initial), b);
  EXPECT_EQ(DeleteObject(b), TRUE);
  EXPECT_EQ(SelectObject(dc, b), nullptr) << "a deleted handle is refused";

  BITMAP info{};
  EXPECT_EQ(GetObject(a, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmWidth, 3);
  EXPECT_EQ(info.bmHeight, 2);
  // A buffer one byte short of a BITMAP gets nothing, and the result is 0 rather than a partial
  // size.
  EXPECT_EQ(GetObject(a, sizeof info - 1, &info), 0);

  HFONT font = CreateFontIndirectW(nullptr);
  EXPECT_EQ(font, nullptr);
  LOGFONTW lf{};
  lf.lfHeight = 13;
  font = CreateFontIndirectW(&lf);
  HGDIOBJ defaultFont = SelectObject(dc, font);
  ASSERT_NE(defaultFont, nullptr);
  // Fonts and bitmaps are selected separately: selecting a font hands back the earlier font,
  // whatever bitmap the context holds.
  EXPECT_EQ(SelectObject(dc, defaultFont), font);

  EXPECT_EQ(DeleteObject(font), TRUE);
  EXPECT_EQ(DeleteObject(a), TRUE);
  EXPECT_EQ(DeleteDC(other), TRUE);
  EXPECT_EQ(DeleteDC(dc), TRUE);
  // The handle died with the first deletion, so a second one reports failure.
  EXPECT_EQ(DeleteDC(dc), FALSE);
  EXPECT_EQ(device::testing::liveGdiObjects(), 0);
  EXPECT_EQ(device::testing::liveDCs(), 0);
  // Stock objects are asked for after the counts above, so they have no part in them. Deleting one
  // reports success.
  EXPECT_NE(GetStockObject(BLACK_BRUSH), nullptr);
  EXPECT_EQ(DeleteObject(GetStockObject(BLACK_BRUSH)), TRUE);
}

// Changes every setting it can on one surface context, gives it back, and takes a second from the
// same surface to see that nothing carried over: not the modes, the font or the record of written
// rows.
TEST(Gdi, AContextTakenAgainStartsAfreshAndOneGivenBackIsRefused) {
  Display display(16, 240, 320);
  IDirectDrawSurface* s = display.offscreen(40, 20);
  LOGFONTW lf{};
  lf.lfHeight = 20;
  HFONT font = CreateFontIndirectW(&lf), other = CreateFontIndirectW(&lf);
  HDC first;
  ASSERT_EQ(s->GetDC(&first), DD_OK);
  HGDIOBJ defaultFont = SelectObject(first, font);
  SetBkMode(first, TRANSPARENT);
  SetTextColor(first, kRed);
  SetTextAlign(first, TA_CENTER);
  // Drawing here gives the first context written rows, which the second must not report as its
  // own.
  ExtTextOutW(first, 20, 0, 1, nullptr, L"Ag", 2, nullptr);
  ASSERT_EQ(s->ReleaseDC(first), DD_OK);
  EXPECT_EQ(SetTextColor(first, kWhite), CLR_INVALID) << "given back";
  // The font was still selected when the context was given back, so ReleaseDC itself must let go
  // of it for the deletion to succeed.
  EXPECT_EQ(DeleteObject(font), TRUE) << "no longer selected";

  HDC second;
  ASSERT_EQ(s->GetDC(&second), DD_OK);
  // The setters return the previous value, so setting each one reads the default of the new
  // context: opaque background, black text, left and top alignment.
  EXPECT_EQ(SetBkMode(second, TRANSPARENT), OPAQUE);
  EXPECT_EQ(SetTextColor(second, kWhite), 0u);
  EXPECT_EQ(SetTextAlign(second, TA_LEFT), static_cast<UINT>(TA_LEFT | TA_TOP));
  EXPECT_EQ(SelectObject(second, other), defaultFont);
  int top = 0, bottom = 0;
  ASSERT_TRUE(device::gdi::writtenRows(second, top, bottom));
  // The range of written rows is empty when top is not less than bottom.
  EXPECT_GE(top, bottom) << "nothing drawn into it yet";
  SelectObject(second, defaultFont);
  ASSERT_EQ(s->ReleaseDC(second), DD_OK);
  EXPECT_EQ(DeleteObject(other), TRUE);

  // Memory contexts after surface ones: each its own 1 x 1 bitmap.
  for (int round = 0; round < 2; ++round) {
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(memory, 3, 2);
    // The object handed back is the bitmap the context was born with, which the size check below
    // expects to be one pixel wide.
    HGDIOBJ own = SelectObject(memory, bitmap);
    BITMAP info{};
    ASSERT_EQ(GetObject(own, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 1);
    // The 3 x 2 bitmap is deliberately left selected. Deleting the context must free it, or the
    // DeleteObject that follows would be refused, and the second round must again start with a 1 x
    // 1 bitmap.
    EXPECT_EQ(DeleteDC(memory), TRUE);
    EXPECT_EQ(DeleteObject(bitmap), TRUE) << "let go with its context";
  }
  EXPECT_EQ(device::testing::liveDCs(), 0);
}

TEST(Gdi, StretchTransparentAndBlendedCopies) {
  Display display(32);
  MemoryBitmap picture(2, 1);
  picture.set({kMagenta, kRed}, 2);
  // Each copy goes into a 4 × 1 bitmap that starts white.
  auto run = [&](const char* name, int w, auto&& copy, const std::vector<COLORREF>& expected) {
    SCOPED_TRACE(name);
    // A new white bitmap for each run means that any white left in the result is a pixel the copy
    // did not touch or blended to no effect.
    MemoryBitmap dest(4, 1);
    dest.set({kWhite, kWhite, kWhite, kWhite}, 4);
    EXPECT_EQ(copy(dest.dc, w), TRUE);
    EXPECT_EQ(row(dest.dc, 4), expected);
  };
  // Two source pixels over four columns: each one fills two.
  run("StretchBlt", 4,
      [&](HDC d, int w) { return StretchBlt(d, 0, 0, w, 1, picture.dc, 0, 0, 2, 1, SRCCOPY); },
      {kMagenta, kMagenta, kRed, kRed});
  // Same call with a width of 2, so nothing is scaled and columns 2 and 3 stay white.
  run("StretchBlt at its own size", 2,
      [&](HDC d, int w) { return StretchBlt(d, 0, 0, w, 1, picture.dc, 0, 0, 2, 1, SRCCOPY); },
      {kMagenta, kRed, kWhite, kWhite});
  // The key is compared with the source: magenta pixels are skipped, leaving white in columns 0
  // and 1, while red is stretched over the other two.
  run("TransparentImage", 4,
      [&](HDC d, int w) { return TransparentImage(d, 0, 0, w, 1, picture.dc, 0, 0, 2, 1, kMagenta); },
      {kWhite, kWhite, kRed, kRed});
  // The third field is the constant alpha that applies to the whole source; the last one, 0, asks
  // for no alpha per pixel.
  BLENDFUNCTION opaque{AC_SRC_OVER, 0, 255, 0}, none{AC_SRC_OVER, 0, 0, 0}, half{AC_SRC_OVER, 0, 128, 0};
  run("AlphaBlend 255", 2,
      [&](HDC d, int w) { return AlphaBlend(d, 0, 0, w, 1, picture.dc, 0, 0, 2, 1, opaque); },
      {kMagenta, kRed, kWhite, kWhite});
  run("AlphaBlend 0", 2,
      [&](HDC d, int w) { return AlphaBlend(d, 0, 0, w, 1, picture.dc, 0, 0, 2, 1, none); },
      {kWhite, kWhite, kWhite, kWhite});
  // At alpha 128 a source channel of 0 over white leaves 255 * 127 / 255 = 127, or 0x7F, and a
  // channel of 255 stays 255. Magenta thus loses only part of the green beneath it, red part of
  // the green and blue.
  run("AlphaBlend 128", 2,
      [&](HDC d, int w) { return AlphaBlend(d, 0, 0, w, 1, picture.dc, 0, 0, 2, 1, half); },
      {0xFF7FFF, 0x7F7FFF, kWhite, kWhite});

  MemoryBitmap dest(4, 1);
  // Columns 1 and 2 are asked of a bitmap that has only 0 and 1. The call fails as a whole instead
  // of copying the part that exists.
  EXPECT_EQ(StretchBlt(dest.dc, 0, 0, 4, 1, picture.dc, 1, 0, 2, 1, SRCCOPY), FALSE)
      << "source past its bitmap";
  EXPECT_EQ(StretchBlt(dest.dc, 0, 0, -4, 1, picture.dc, 0, 0, 2, 1, SRCCOPY), FALSE);
  // Column 9 lies outside the 4-pixel destination. Unlike a bad source rectangle, this counts as
  // success with nothing to draw.
  EXPECT_EQ(StretchBlt(dest.dc, 9, 0, 4, 1, picture.dc, 0, 0, 2, 1, SRCCOPY), TRUE) << "clipped away";
  EXPECT_EQ(StretchBlt(dest.dc, 0, 0, 4, 1, nullptr, 0, 0, 2, 1, SRCCOPY), FALSE);
}

namespace {

// Bounds of what was drawn, both ends inclusive. They start inside out so that the first inked
// pixel sets all four; a surface without ink keeps right and bottom at -1.
struct Ink {
  int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
  int full = 0;  // pixels in exactly the text colour
};

// Any pixel that is not zero counts as ink, so the surface must start black and the text must not
// be black. The width has to be the surface's own, since it splits the flat pixel list into rows,
// and textPixel is in the raw format of the surface.
Ink inkOf(IDirectDrawSurface* s, int width, uint32_t textPixel) {
  Ink ink;
  V pixels = rawPixels(s);
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (!pixels[i]) continue;
    int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
    ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
    ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
    // Partly covered edge pixels hold a mix with the background and are left out of this count,
    // though they still widen the bounds.
    if (pixels[i] == textPixel) ++ink.full;
  }
  return ink;
}

}  // namespace

TEST(GdiText, TextLandsInTheSurfaceInTheTextColour) {
  for (int depth : {16, 32}) {
    SCOPED_TRACE(depth);
    Display display(depth);
    IDirectDrawSurface* s = display.offscreen(200, 60);
    HDC dc;
    ASSERT_EQ(s->GetDC(&dc), DD_OK);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kRed);
    EXPECT_EQ(ExtTextOutW(dc, 10, 20, 1, nullptr, L"Hello", 5, nullptr), TRUE);
    ASSERT_EQ(s->ReleaseDC(dc), DD_OK);
    // The same red in raw form: 0xFF0000 at 32 bits, and five set bits at the top, 0xF800, at 16.
    Ink ink = inkOf(s, 200, depth == 32 ? 0xFF0000 : 0xF800);
    EXPECT_GE(ink.left, 10);
    EXPECT_GE(ink.top, 20);
    EXPECT_LT(ink.bottom, 20 + 26) << "inside the 26-pixel cell of a 480-wide screen";
    EXPECT_GT(ink.right, 40);
    EXPECT_GT(ink.full, 20) << "glyph interiors are in the text colour";
  }
}

// Draws the same word with and without a 2 x 2 rectangle under option 1 and expects identical
// surfaces.
TEST(GdiText, TheRectangleOfOptionOneDoesNotClip) {
  Display display(32);
  IDirectDrawSurface* drawn[2];
  for (int withRectangle : {0, 1}) {
    IDirectDrawSurface* s = drawn[withRectangle] = display.offscreen(120, 40);
    HDC dc;
    ASSERT_EQ(s->GetDC(&dc), DD_OK);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kWhite);
    RECT tiny{10, 5, 12, 7};
    EXPECT_EQ(ExtTextOutW(dc, 10, 5, 1, withRectangle ? &tiny : nullptr, L"Miss", 4, nullptr), TRUE);
    ASSERT_EQ(s->ReleaseDC(dc), DD_OK);
  }
  // Without this check, two surfaces clipped alike or left empty would also compare equal.
  EXPECT_GT(inkOf(drawn[1], 120, 0xFFFFFF).right, 30) << "ink well past the rectangle";
  EXPECT_EQ(rawPixels(drawn[1]), rawPixels(drawn[0]));
}

TEST(GdiText, CentredTextIsCentredOnItsAdvanceWidth) {
  Display display(16);
  IDirectDrawSurface* s = display.offscreen(480, 60);
  HDC dc;
  ASSERT_EQ(s->GetDC(&dc), DD_OK);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kWhite);
  EXPECT_EQ(SetTextAlign(dc, TA_CENTER | TA_TOP), TA_LEFT | TA_TOP);
  const wchar_t* text = L"Score 12345";
  SIZE extent{};
  ASSERT_EQ(GetTextExtentPoint32W(dc, text, 11, &extent), TRUE);
  EXPECT_EQ(extent.cy, 26);
  ExtTextOutW(dc, 240, 10, 1, nullptr, text, 11, nullptr);
  ASSERT_EQ(s->ReleaseDC(dc), DD_OK);
  Ink ink = inkOf(s, 480, 0xFFFF);
  // With centred alignment x = 240 is the middle of the advance width, so the ink has to stay
  // within half the extent on either side. The extra 1 on the right allows for an odd extent
  // halved downwards.
  EXPECT_GE(ink.left, 240 - extent.cx / 2);
  EXPECT_LE(ink.right, 240 + extent.cx / 2 + 1);
  // The ink need not fill the advance width evenly, as glyphs have their own side margins, hence
  // the tolerance of 3 pixels.
  EXPECT_NEAR((ink.left + ink.right) / 2.0, 240, 3);
}

TEST(GdiText, DefaultCellFollowsTheScreenWidthAndFontsTheirHeight) {
  struct Case {
    int screenWidth;
    LONG lfHeight;
    LONG cell;
  };
  // Height 0 stands for no font selected, where the cell is 13 at a width of 240 and 26 at 480. A
  // positive lfHeight is the cell height itself and does not grow with the screen; a negative one
  // is the character height without internal leading, so -22 gives a taller cell of 26.
  const Case cases[] = {{240, 0, 13}, {480, 0, 26}, {480, 13, 13}, {480, -22, 26}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.screenWidth) + " " + std::to_string(c.lfHeight));
    Display display(16, c.screenWidth, c.screenWidth * 5 / 3);
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTW lf{};
    lf.lfHeight = c.lfHeight;
    HFONT font = c.lfHeight ? CreateFontIndirectW(&lf) : nullptr;
    HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
    SIZE extent{};
    ASSERT_EQ(GetTextExtentPoint32W(dc, L"Ag", 2, &extent), TRUE);
    EXPECT_EQ(extent.cy, c.cell);
    if (font) SelectObject(dc, previous);
    if (font) DeleteObject(font);
    DeleteDC(dc);
  }
}

TEST(GdiText, BoldIsWiderAndTheOpaqueModePaintsTheBox) {
  Display display(32);
  IDirectDrawSurface* s = display.offscreen(300, 40);
  HDC dc;
  ASSERT_EQ(s->GetDC(&dc), DD_OK);
  LOGFONTW lf{};
  lf.lfHeight = 26;
  lf.lfWeight = FW_BOLD;
  HFONT bold = CreateFontIndirectW(&lf);
  SIZE regular{}, heavy{};
  GetTextExtentPoint32W(dc, L"Beat", 4, &regular);
  HGDIOBJ previous = SelectObject(dc, bold);
  GetTextExtentPoint32W(dc, L"Beat", 4, &heavy);
  EXPECT_GT(heavy.cx, regular.cx);
  // The regular font goes back before drawing, so the painted box is as wide as the regular extent
  // used in the checks below.
  SelectObject(dc, previous);
  // The default mode is OPAQUE: the advance box behind the glyphs is white.
  ExtTextOutW(dc, 0, 0, 1, nullptr, L"Beat", 4, nullptr);
  EXPECT_EQ(GetPixel(dc, 1, 1), kWhite);
  // Two columns past the advance width the surface must still be black, so the box ends with the
  // text.
  EXPECT_EQ(GetPixel(dc, regular.cx + 2, 1), 0u);
  ASSERT_EQ(s->ReleaseDC(dc), DD_OK);
  DeleteObject(bold);
}

namespace {

// Weighted mean rounded to nearest by the added 127. Coverage 0 gives back under and 255 gives
// text exactly; text 31 over 0 at coverage 128 is (3968 + 127) / 255 = 16.
uint32_t mixed(uint32_t text, uint32_t under, uint32_t coverage) {
  return (text * coverage + under * (255 - coverage) + 127) / 255;
}

// `under` with the coverage at (x, y) blended towards `text`, clipped to
// [clipLeft, clipRight), channel by channel as the pixel format has them.
V blendedByHand(V under, int width, int depth, const device::text::Coverage& c, int x, int y, int clipLeft,
                int clipRight, uint32_t text) {
  // Channels in the order red, green, blue. RGB565 has them at bits 11, 5 and 0 with 5, 6 and 5
  // bits; the 32-bit format has 8 bits each.
  const int shifts16[] = {11, 5, 0}, bits16[] = {5, 6, 5}, shifts32[] = {16, 8, 0};
  for (int row = 0; row < c.height; ++row)
    for (int col = 0; col < c.width; ++col) {
      const int px = x + col, py = y + row;
      // A column outside the clip must be skipped before indexing, as it could otherwise land in
      // the row above or below. The last test is the bottom edge: py * width reaches the pixel
      // count once py equals the height.
      if (px < clipLeft || px >= clipRight || py < 0 || py * width >= static_cast<int>(under.size()))
        continue;
      uint32_t& p = under[static_cast<size_t>(py) * width + px];
      const uint32_t a = c.alpha[static_cast<size_t>(row) * c.width + col];
      uint32_t out = 0;
      for (int k = 0; k < 3; ++k) {
        const int shift = depth == 16 ? shifts16[k] : shifts32[k];
        const uint32_t mask = depth == 16 ? (1u << bits16[k]) - 1 : 0xFF;
        // Blending happens on the channel's own scale, 0 to 31 or 0 to 63 at 16 bits. Widening to
        // 8 bits first could round differently, and the test compares pixels exactly.
        out |= mixed((text >> shift) & mask, (p >> shift) & mask, a) << shift;
      }
      p = out;
    }
  return under;
}

}  // namespace

// Compares ExtTextOutW with a plain blend of the same coverage over a noisy background, pixel by
// pixel, so that a wrong column, a wrong clip or a stray write shows up.
TEST(GdiText, EveryPixelOfTheTextIsBlendedAndNoOtherChanges) {
  struct Case {
    const char* name;
    int x;
    bool clipped;  // to columns 9 .. 30 by the rectangle
  };
  const Case cases[] = {{"inside", 7, false},
                        {"past the left edge", -5, false},
                        {"past the right edge", 50, false},
                        {"a few columns left at the right", 58, false},
                        {"cut by the rectangle", 3, true}};
  constexpr int kWidth = 61, kHeight = 20;
  for (int depth : {16, 32}) {
    Display display(depth, 240, 320);
    // Seeded with the depth, so the noise is the same in every run and a failure can be repeated.
    std::mt19937 random(depth);
    V background(kWidth * kHeight);
    for (uint32_t& p : background) p = random() & (depth == 16 ? 0xFFFF : 0xFFFFFF);
    // The coverage is copied out of what render returns, because the drawing calls below may
    // render again while the expected pixels still need it.
    const device::text::Coverage coverage =
        *device::text::render(device::gdi::defaultFont()->request, "Wave 58");
    // The text colour 0x00A5FF in raw form. Red 0xFF becomes 31 and green 0xA5 becomes 41 in
    // RGB565: 31 << 11 | 41 << 5 is 0xFD20.
    const uint32_t text = depth == 16 ? 0xFD20 : 0xFFA500;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(depth));
      IDirectDrawSurface* s = display.offscreen(kWidth, kHeight, background);
      HDC dc;
      ASSERT_EQ(s->GetDC(&dc), DD_OK);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, 0x00A5FF);
      RECT rect{9, 0, 30, kHeight};
      // The rectangle is passed in every case, but it limits the text only with ETO_CLIPPED; with
      // option 1 the expected clip is the full width.
      EXPECT_EQ(ExtTextOutW(dc, c.x, 3, c.clipped ? ETO_CLIPPED : 1, &rect, L"Wave 58", 7, nullptr), TRUE);
      ASSERT_EQ(s->ReleaseDC(dc), DD_OK);
      EXPECT_EQ(rawPixels(s), blendedByHand(background, kWidth, depth, coverage, c.x, 3, c.clipped ? 9 : 0,
                                            c.clipped ? 30 : kWidth, text));
    }
  }
}

// Strings are kept rendered, and the last one is found again at once: each
// string must still come in its own size and weight, whatever came before
// it, and after the cache has been emptied for room.
TEST(GdiText, EachStringIsRenderedInItsOwnFontWhateverCameBefore) {
  Display display(16, 240, 320);
  using device::text::FontSpec;
  struct Case {
    FontSpec font;
    std::string text;
  };
  // Neighbours differ in one thing at a time: an exact repeat, then weight, size and a shorter
  // text, and at the end the first string again. A lookup that ignored any of these would return
  // the wrong rendering.
  const Case cases[] = {{{11, false}, "Beat"}, {{11, false}, "Beat"}, {{11, true}, "Beat"},
                        {{22, true}, "Beat"},  {{22, true}, "Bea"},   {{11, false}, "Beat"}};
  for (int filler = 0; filler < 2; ++filler)
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text + " " + std::to_string(c.font.emPixels) + (c.font.bold ? " bold" : ""));
      int advance = 0, height = 0;
      // The size measured for this font and text is the reference that the rendered coverage has
      // to match.
      ASSERT_TRUE(device::text::measure(c.font, c.text, advance, height));
      const device::text::Coverage* rendered = device::text::render(c.font, c.text);
      ASSERT_NE(rendered, nullptr);
      EXPECT_EQ(rendered->advance, advance);
      EXPECT_EQ(rendered->height, height);
      // The second pass adds no fillers, so its strings follow one another directly and the
      // repeated one comes right after itself. In the first pass 200 other strings are rendered
      // after each.
      if (filler == 1) continue;
      // The second time round, each string follows many others.
      for (int i = 0; i < 200; ++i) device::text::render(c.font, "filler " + std::to_string(i));
    }
}
