// DirectDraw: surfaces, fills, copies, stretching, colour keys, blends,
// clipping and refused rectangles, busy and lost surfaces, and the row
// kernels against their portable versions.
#include <algorithm>
#include <random>

#include "ddraw/changed_copy.h"
#include "ddraw/row_kernels.h"
#include "graphics_support.h"

using namespace graphics_test;
using V = std::vector<uint32_t>;

// Both pixel depths run through the same checks with a new Display each, because the layout of a
// pixel in memory differs: two bytes at depth 16 and four at depth 32. SCOPED_TRACE adds the depth
// to a failure's message.
TEST(DirectDraw, DisplayModeAndSurfacesInBothDepths) {
  for (int depth : {16, 32}) {
    SCOPED_TRACE(depth);
    Display display(depth);
    DDSURFACEDESC mode = description();
    ASSERT_EQ(display.object()->GetDisplayMode(&mode), DD_OK);
    EXPECT_EQ(mode.dwWidth, 480u);
    EXPECT_EQ(mode.dwHeight, 800u);
    EXPECT_EQ(mode.ddpfPixelFormat.dwRGBBitCount, static_cast<DWORD>(depth));

    IDirectDrawSurface* s = display.offscreen(5, 3);
    DDSURFACEDESC d = description();
    ASSERT_EQ(s->GetSurfaceDesc(&d), DD_OK);
    EXPECT_EQ(d.dwWidth, 5u);
    EXPECT_EQ(d.dwHeight, 3u);
    // V(15, 0) with round brackets is fifteen zeros, one for each pixel of 5 × 3; V{15, 0} would
    // be the two values 15 and 0. The same form is used for uniform pictures throughout.
    EXPECT_EQ(rawPixels(s), V(15, 0)) << "a new surface is zero-filled";

    // Lock exposes the top-left pixel and the bit count.
    DDBLTFX fx = fillWith(0x00ABCDEF);
    // RECT's right and bottom are exclusive, so this is the single pixel at (0, 0).
    RECT corner{0, 0, 1, 1};
    ASSERT_EQ(s->Blt(&corner, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    ASSERT_EQ(s->Lock(nullptr, &d, 0, nullptr), DD_OK);
    EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, static_cast<DWORD>(depth));
    // Four bytes are copied at either depth. At 16 bits they hold two pixels, and the first is in
    // the low half on a little-endian machine, so the mask 0xFFFF drops its neighbour. The fill
    // value 0x00ABCDEF is cut to its low 16 bits there, which leaves 0xCDEF; at 32 bits it is
    // stored whole.
    uint32_t first = 0;
    std::memcpy(&first, d.lpSurface, 4);
    EXPECT_EQ(first & (depth == 32 ? 0xFFFFFFFFu : 0xFFFFu), depth == 32 ? 0x00ABCDEFu : 0xCDEFu);
    EXPECT_EQ(s->Unlock(nullptr), DD_OK);
  }
}

// Each record is complete and plausible apart from its dwSize, so the size alone must cause the
// refusal. The calls share one wrong record, and the pixels are compared once at the end to show
// that none of them wrote before refusing.
TEST(DirectDraw, RecordsOfAnotherSizeAreRefused) {
  Display display;
  IDirectDrawSurface* s = display.offscreen(2, 2);
  IDirectDrawSurface* t = display.offscreen(2, 2);
  DDSURFACEDESC d{};
  d.dwSize = 100;
  d.dwFlags = DDSD_WIDTH | DDSD_HEIGHT;
  d.dwWidth = d.dwHeight = 2;
  IDirectDrawSurface* made = nullptr;
  EXPECT_EQ(display.object()->CreateSurface(&d, &made, nullptr), DDERR_INVALIDPARAMS);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(display.object()->GetDisplayMode(&d), DDERR_INVALIDPARAMS);
  EXPECT_EQ(s->GetSurfaceDesc(&d), DDERR_INVALIDPARAMS);
  EXPECT_EQ(s->Lock(nullptr, &d, 0, nullptr), DDERR_INVALIDPARAMS);
  DDBLTFX fx = fillWith(1);
  // The record is otherwise a valid fill with 1, so if the size were ignored the pixels compared
  // at the end would be ones and not zeros.
  fx.dwSize = 24;
  EXPECT_EQ(s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_INVALIDPARAMS);
  // The first member is the record's size: 8 here, where the accepted calls in other tests pass
  // sizeof(DDALPHABLTFX).
  DDALPHABLTFX alpha{8, {255, 255, 255, 255}, 0};
  EXPECT_EQ(s->AlphaBlt(nullptr, t, nullptr, 0, &alpha), DDERR_INVALIDPARAMS);
  EXPECT_EQ(rawPixels(s), V(4, 0));
}

// A source is known by its address while it lives: once released, a blit
// from that address is refused even right after blits that found it.
TEST(DirectDraw, ABlitFromAReleasedSurfaceIsRefused) {
  // The source is created through the DirectDraw object itself and not by display.offscreen, so
  // that this test holds the one reference and its Release brings the count to 0.
  Display display;
  IDirectDrawSurface* dest = display.offscreen(2, 2);
  DDSURFACEDESC d = description();
  d.dwFlags = DDSD_WIDTH | DDSD_HEIGHT;
  d.dwWidth = d.dwHeight = 2;
  IDirectDrawSurface* source = nullptr;
  ASSERT_EQ(display.object()->CreateSurface(&d, &source, nullptr), DD_OK);
  setRawPixels(source, V{1, 2, 3, 4});
  for (int i = 0; i < 2; ++i) ASSERT_EQ(dest->Blt(nullptr, source, nullptr, 0, nullptr), DD_OK);
  setRawPixels(dest, V(4, 9));
  // The address is kept as an integer taken while the surface lives, because a pointer's own value
  // may not be used once its object is gone. It is turned back into a pointer just for the call
  // that must refuse it.
  const auto gone = reinterpret_cast<uintptr_t>(source);
  EXPECT_EQ(source->Release(), 0u);
  // The refusal has to come from looking the address up among live surfaces; the object behind it
  // can no longer be asked. The nines written before the release show that nothing was copied.
  EXPECT_EQ(dest->Blt(nullptr, reinterpret_cast<IDirectDrawSurface*>(gone), nullptr, 0, nullptr),
            DDERR_INVALIDPARAMS);
  EXPECT_EQ(rawPixels(dest), V(4, 9));
}

// Works on a bare session with its own DirectDraw object, since the first step needs an object
// whose cooperative level has not been set. The steps build on each other: level, injected
// failure, real primary, second primary, then an incomplete description.
TEST(DirectDraw, SurfaceCreationFailures) {
  device::testing::Session session;
  IDirectDraw* dd = nullptr;
  ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
  DDSURFACEDESC primary = description();
  primary.dwFlags = DDSD_CAPS;
  primary.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  IDirectDrawSurface* s = nullptr;
  EXPECT_EQ(dd->CreateSurface(&primary, &s, nullptr), DDERR_NOCOOPERATIVELEVELSET);
  ASSERT_EQ(dd->SetCooperativeLevel(nullptr, 0), DD_OK);

  // Tracing starts after the first refused call, so the trace holds one CreateSurface line and the
  // whole vector can be compared. The injected failure is used up by one call: the same
  // description succeeds right after.
  device::testing::startTrace();
  device::testing::failNext("CreateSurface", DDERR_NOFLIPHW);
  EXPECT_EQ(dd->CreateSurface(&primary, &s, nullptr), DDERR_NOFLIPHW);
  EXPECT_EQ(s, nullptr);
  // The traced line shows the flags and caps that were passed in and the code that was returned,
  // so an injected failure is recorded like a call that ran.
  EXPECT_EQ(device::testing::traceCalls("CreateSurface"),
            std::vector<std::string>{"CreateSurface(dwFlags=0x1, dwCaps=0x40) -> 0x887600E6"});

  ASSERT_EQ(dd->CreateSurface(&primary, &s, nullptr), DD_OK);
  IDirectDrawSurface* second = nullptr;
  // The primary is still held in s, and a second one is refused while it lives.
  EXPECT_EQ(dd->CreateSurface(&primary, &second, nullptr), DDERR_PRIMARYSURFACEALREADYEXISTS);

  DDSURFACEDESC noHeight = description();
  noHeight.dwFlags = DDSD_WIDTH;
  noHeight.dwWidth = 4;
  // dwFlags says which fields are filled in. With the width alone there is no size to make a
  // surface from, and the live count that follows shows that neither this nor the other refused
  // creations left a surface behind.
  EXPECT_EQ(dd->CreateSurface(&noHeight, &second, nullptr), DDERR_INVALIDPARAMS);
  EXPECT_EQ(device::testing::liveSurfaces(), 1);
  // Both references are given back by hand here, the surface's before its maker's, and the two
  // counts must then be zero.
  s->Release();
  dd->Release();
  EXPECT_EQ(device::testing::liveSurfaces(), 0);
  EXPECT_EQ(device::testing::liveDirectDrawObjects(), 0);
}

// The fill colour is a raw pixel value and is not converted between formats: 0x00010101 is stored
// whole at 32 bits and as its low half, 0x0101, at 16.
TEST(Blt, ColourFillWritesTheRawValueInBothDepths) {
  for (int depth : {16, 32}) {
    SCOPED_TRACE(depth);
    Display display(depth);
    IDirectDrawSurface* s = display.offscreen(3, 2);
    DDBLTFX fx = fillWith(0x00010101);
    ASSERT_EQ(s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    const uint32_t raw = depth == 32 ? 0x00010101 : 0x0101;
    EXPECT_EQ(rawPixels(s), V(6, raw));
    fx = fillWith(0x1234);
    // Columns 1 and 2 of row 1 in a surface three pixels wide, which are the entries 3 + 1 = 4 and
    // 3 + 2 = 5 of the expected list.
    RECT part{1, 1, 3, 2};
    ASSERT_EQ(s->Blt(&part, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    // The extra round brackets are needed: the preprocessor splits macro arguments at the commas
    // inside braces, so a bare V{...} would reach EXPECT_EQ as several arguments.
    EXPECT_EQ(rawPixels(s), (V{raw, raw, raw, raw, 0x1234, 0x1234}));
  }
}

// One stretch of the whole 3 × 2 source. The size of dest sets the scale and its corner the place;
// expected lists both destination rows, with zeros where the blit must not write.
struct StretchCase {
  const char* name;
  RECT dest;
  V expected;  // the 6 × 2 destination afterwards
};

// Destination pixel i of n samples source pixel (2i + 1) * w / (2n), rounded down, which is the
// one under its centre. Squeezing three columns into one gives 1 * 3 / 2 = 1, the middle pixel,
// hence 2 and 5. Squeezing two rows into one gives 1 * 2 / 2 = 1, the lower row, hence 4 5 6.
TEST(Blt, CopiesAndStretchesByNearestNeighbour) {
  // Source 3 × 2: 1 2 3 / 4 5 6.
  const StretchCase cases[] = {
      {"plain copy", {0, 0, 3, 2}, {1, 2, 3, 0, 0, 0, 4, 5, 6, 0, 0, 0}},
      {"twice as wide", {0, 0, 6, 2}, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6}},
      {"narrower: pixel centres", {0, 0, 1, 2}, {2, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0}},
      {"height only, squeezed", {1, 0, 4, 1}, {0, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"offset copy", {3, 1, 6, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 5, 6}},
  };
  for (int depth : {16, 32}) {
    Display display(depth);
    IDirectDrawSurface* source = display.offscreen(3, 2, {1, 2, 3, 4, 5, 6});
    for (const StretchCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(depth));
      // A new zero-filled destination for each case, so pixels from the case before cannot pass
      // for untouched ones. The source is only read and can be shared.
      IDirectDrawSurface* dest = display.offscreen(6, 2);
      RECT r = c.dest;
      ASSERT_EQ(dest->Blt(&r, source, nullptr, 0, nullptr), DD_OK);
      EXPECT_EQ(rawPixels(dest), c.expected);
    }
  }
}

TEST(Blt, AWholeSurfaceFillIsThereForEveryLaterReader) {
  // Whatever comes after a whole-surface fill sees the filled pixels: a keyed
  // copy over all of it, a GDI context, a copy from it, and a lock.
  Display display(32);
  // The first pixel holds the key and the second does not. Copied with the key asked for, the pair
  // leaves pixel 0 showing what was there before; copied without it, both pixels land.
  IDirectDrawSurface* keyed = display.offscreen(2, 1, {0, 7});
  setKey(keyed, 0);
  IDirectDrawSurface* s = display.offscreen(2, 1);
  DDBLTFX fx = fillWith(0x123456);
  ASSERT_EQ(s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  ASSERT_EQ(s->Blt(nullptr, keyed, nullptr, DDBLT_KEYSRC, nullptr), DD_OK);
  EXPECT_EQ(rawPixels(s), (V{0x123456, 7}));

  // Filled again because the keyed copy left 7 in pixel 1, the pixel the context is asked for
  // next.
  ASSERT_EQ(s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  HDC dc;
  ASSERT_EQ(s->GetDC(&dc), DD_OK);
  // A COLORREF has red in its lowest byte and blue in its third, the reverse of the surface's
  // 32-bit pixel, so 0x123456 reads back as 0x563412.
  EXPECT_EQ(GetPixel(dc, 1, 0), 0x563412u);
  ASSERT_EQ(s->ReleaseDC(dc), DD_OK);

  IDirectDrawSurface* copy = display.offscreen(2, 1);
  fx = fillWith(0xABCDEF);
  ASSERT_EQ(s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  ASSERT_EQ(copy->Blt(nullptr, s, nullptr, 0, nullptr), DD_OK);
  EXPECT_EQ(rawPixels(copy), V(2, 0xABCDEF));

  ASSERT_EQ(s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  // No DDBLT_KEYSRC here, so the key that is still set on the source is ignored and its zero
  // overwrites the filled pixel.
  ASSERT_EQ(s->Blt(nullptr, keyed, nullptr, 0, nullptr), DD_OK);
  EXPECT_EQ(rawPixels(s), (V{0, 7})) << "an opaque copy over everything replaces the fill";
}

// The rows follow the same rule of pixel centres: for two rows drawn as four, (2y + 1) * 2 / 8
// gives source rows 0, 0, 1, 1. The width is unchanged, so whole rows repeat.
TEST(Blt, HeightOnlyStretchRepeatsWholeRows) {
  Display display;
  IDirectDrawSurface* source = display.offscreen(2, 2, {1, 2, 3, 4});
  IDirectDrawSurface* dest = display.offscreen(2, 4);
  ASSERT_EQ(dest->Blt(nullptr, source, nullptr, 0, nullptr), DD_OK);
  EXPECT_EQ(rawPixels(dest), (V{1, 2, 1, 2, 3, 4, 3, 4}));
}

// Keying takes both a key on the source and the flag in the call; with either missing, the zero is
// copied like any pixel. Stretched to four columns the source reads 0 0 7 7, and leaving out the
// zeros keeps the first two nines.
TEST(Blt, SourceColourKeyLeavesKeyedPixelsOut) {
  struct Case {
    const char* name;
    bool keySet;
    DWORD flags;
    RECT dest;
    V expected;  // 4 × 1 destination that started as 9 9 9 9
  };
  const Case cases[] = {
      {"key", true, DDBLT_KEYSRC, {0, 0, 2, 1}, {9, 7, 9, 9}},
      {"key not asked for", true, 0, {0, 0, 2, 1}, {0, 7, 9, 9}},
      {"no key set", false, DDBLT_KEYSRC, {0, 0, 2, 1}, {0, 7, 9, 9}},
      {"key while stretching", true, DDBLT_KEYSRC, {0, 0, 4, 1}, {9, 9, 7, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Display display;
    IDirectDrawSurface* source = display.offscreen(2, 1, {0, 7});
    if (c.keySet) setKey(source, 0);
    IDirectDrawSurface* dest = display.offscreen(4, 1, {9, 9, 9, 9});
    RECT r = c.dest;
    ASSERT_EQ(dest->Blt(&r, source, nullptr, c.flags, nullptr), DD_OK);
    EXPECT_EQ(rawPixels(dest), c.expected);
  }
}

TEST(Blt, AKeyThatNoPixelCanHoldKeysNothing) {
  // A colour that could not be matched gives the key 0xFFFFFFFF; on a 16-bit
  // surface that must not turn into white.
  Display display;
  IDirectDrawSurface* source = display.offscreen(2, 1, {0xFFFF, 0x1234});
  // Cut to 16 bits this key would become 0xFFFF, the value of the source's first pixel. That pixel
  // would then be left out and the zero of the new destination would show in its place.
  setKey(source, 0xFFFFFFFF);
  IDirectDrawSurface* dest = display.offscreen(2, 1);
  ASSERT_EQ(dest->Blt(nullptr, source, nullptr, DDBLT_KEYSRC, nullptr), DD_OK);
  EXPECT_EQ(rawPixels(dest), (V{0xFFFF, 0x1234}));
}

// Sampling has to be worked out from the whole destination rectangle and clipped afterwards. If
// the visible part alone were stretched over the source, the picture would shift or change scale
// as it slides off an edge.
TEST(Blt, ClippedDestinationSamplesAsUnclipped) {
  // A 4 × 4 head of distinct pixels drawn at 8 × 8 reaching past each edge of
  // a 10 × 10 surface shows exactly its visible part of the unclipped picture.
  struct Case {
    const char* edge;
    LONG x, y;
  };
  const Case cases[] = {
      {"left", -3, 1}, {"top", 1, -5}, {"right", 7, 1}, {"bottom", 1, 6}, {"corner", -6, 7}};
  V head(16);
  // Values from 100 up are all different and none is 0, so a wrong sample and an unwritten pixel
  // both show.
  for (int i = 0; i < 16; ++i) head[i] = 100 + i;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edge);
    Display display;
    IDirectDrawSurface* source = display.offscreen(4, 4, head);
    // The reference surface is large enough that the head, moved by 10 in both directions, stays
    // inside it in each case: its corner runs from 4 to 17 across and from 5 to 17 down, and 17 +
    // 8 = 25 is below 30. The square of 10 × 10 pixels starting at (10, 10) is then what the small
    // surface must show.
    IDirectDrawSurface* big = display.offscreen(30, 30);
    IDirectDrawSurface* small = display.offscreen(10, 10);
    RECT unclipped{c.x + 10, c.y + 10, c.x + 18, c.y + 18};
    RECT clipped{c.x, c.y, c.x + 8, c.y + 8};
    ASSERT_EQ(big->Blt(&unclipped, source, nullptr, 0, nullptr), DD_OK);
    ASSERT_EQ(small->Blt(&clipped, source, nullptr, 0, nullptr), DD_OK);
    V all = rawPixels(big), visible = rawPixels(small);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x)
        ASSERT_EQ(visible[y * 10 + x], all[(y + 10) * 30 + x + 10]) << x << "," << y;
  }
}

// The copy is unscaled. Four rows placed at row 2 of a surface of four rows leave source rows 0
// and 1 visible; placed at row -2 they leave rows 2 and 3, whose pixels are 5 to 8.
TEST(Blt, HeadHalfOffAnEdgeShowsItsVisibleHalf) {
  // Whole rows of a narrow surface: the copy of one block of rows.
  struct Case {
    const char* edge;
    RECT dest;
    V expected;
  };
  const Case cases[] = {
      {"bottom", {0, 2, 2, 6}, {0, 0, 0, 0, 1, 2, 3, 4}},
      {"top", {0, -2, 2, 2}, {5, 6, 7, 8, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edge);
    Display display;
    IDirectDrawSurface* source = display.offscreen(2, 4, {1, 2, 3, 4, 5, 6, 7, 8});
    IDirectDrawSurface* dest = display.offscreen(2, 4);
    RECT r = c.dest;
    ASSERT_EQ(dest->Blt(&r, source, nullptr, 0, nullptr), DD_OK);
    EXPECT_EQ(rawPixels(dest), c.expected);
  }
}

// The two rectangles follow different rules. A destination may hang over an edge and is clipped,
// and is refused when it is empty, inverted or wholly outside. A source must lie inside its
// surface: one column too far, as in 1 to 3 of a surface two pixels wide, is refused and not
// clipped.
TEST(Blt, RefusedRectanglesTouchNothing) {
  struct Case {
    const char* name;
    RECT dest, source;
  };
  const Case cases[] = {
      {"empty destination", {1, 1, 1, 3}, {0, 0, 2, 2}},
      {"inverted destination", {3, 0, 1, 2}, {0, 0, 2, 2}},
      {"destination wholly left", {-5, 0, 0, 2}, {0, 0, 2, 2}},
      {"destination wholly below", {0, 4, 2, 9}, {0, 0, 2, 2}},
      {"source past the right edge", {0, 0, 2, 2}, {1, 0, 3, 2}},
      {"source above the top", {0, 0, 2, 2}, {0, -1, 2, 2}},
      {"empty source", {0, 0, 2, 2}, {1, 0, 1, 2}},
      {"inverted source", {0, 0, 2, 2}, {2, 2, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Display display;
    IDirectDrawSurface* source = display.offscreen(2, 2, {1, 2, 3, 4});
    IDirectDrawSurface* dest = display.offscreen(4, 4, V(16, 9));
    RECT d = c.dest, s = c.source;
    EXPECT_EQ(dest->Blt(&d, source, &s, 0, nullptr), DDERR_INVALIDRECT);
    DDALPHABLTFX fx{sizeof(DDALPHABLTFX), {255, 255, 255, 255}, 0};
    EXPECT_EQ(dest->AlphaBlt(&d, source, &s, 0, &fx), DDERR_INVALIDRECT);
    DDBLTFX fill = fillWith(5);
    // A fill takes no source, so it is tried only in the cases whose fault lies in the
    // destination. They are picked by the word in their name: a new case about the destination
    // must contain it, and one about the source must not.
    if (std::string(c.name).find("destination") != std::string::npos) {
      EXPECT_EQ(dest->Blt(&d, nullptr, nullptr, DDBLT_COLORFILL, &fill), DDERR_INVALIDRECT);
    }
    EXPECT_EQ(rawPixels(dest), V(16, 9));
  }
}

// At 32 bits, white over black at alpha 128 gives 128, which is 0x80 in each channel, and black
// over white leaves 255 - 128 = 127, which is 0x7F. At 16 bits the same blends give 16, 32, 16 and
// 15, 31, 15 in the fields of 5, 6 and 5 bits, packed as 0x8410 and 0x7BEF.
TEST(AlphaBlt, BlendsBySourceAlpha) {
  struct Case {
    BYTE alpha;
    bool whiteOverBlack;  // otherwise black over white: the destination's share shows
    uint32_t expected16, expected32;
  };
  const Case cases[] = {{0, true, 0x0000, 0x000000},    {128, true, 0x8410, 0x808080},
                        {255, true, 0xFFFF, 0xFFFFFF},  {0, false, 0xFFFF, 0xFFFFFF},
                        {128, false, 0x7BEF, 0x7F7F7F}, {255, false, 0x0000, 0x000000}};
  for (int depth : {16, 32}) {
    Display display(depth);
    const uint32_t white = depth == 32 ? 0xFFFFFF : 0xFFFF;
    IDirectDrawSurface* whiteSource = display.offscreen(1, 1, {white});
    IDirectDrawSurface* blackSource = display.offscreen(1, 1, {0});
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.alpha) + (c.whiteOverBlack ? " white" : " black") + " at " +
                   std::to_string(depth));
      IDirectDrawSurface* source = c.whiteOverBlack ? whiteSource : blackSource;
      // The destination starts in the opposite colour and is two pixels wide while the source has
      // one, so the source is stretched as well and both pixels must hold the blend.
      IDirectDrawSurface* dest = display.offscreen(2, 1, V(2, c.whiteOverBlack ? 0 : white));
      DDALPHABLTFX fx{sizeof(DDALPHABLTFX), {255, 255, 255, c.alpha}, 0x00FFFFFF};
      ASSERT_EQ(dest->AlphaBlt(nullptr, source, nullptr, 0, &fx), DD_OK);
      uint32_t e = depth == 32 ? c.expected32 : c.expected16;
      EXPECT_EQ(rawPixels(dest), (V{e, e}));
    }
  }
}

// With full alpha over black the result is the source's channels scaled by their factors: red 128,
// green 255 and blue 0 make 0x80FF00. Had red and blue been swapped, it would read 0x00FF80.
TEST(AlphaBlt, ColourFactorsWeightTheSourceChannels) {
  Display display(32);
  IDirectDrawSurface* source = display.offscreen(1, 1, {0xFFFFFF});
  IDirectDrawSurface* dest = display.offscreen(1, 1, {0x000000});
  DDALPHABLTFX fx{sizeof(DDALPHABLTFX), {0, 255, 128, 255}, 0};  // blue, green, red, alpha
  ASSERT_EQ(dest->AlphaBlt(nullptr, source, nullptr, 0, &fx), DD_OK);
  EXPECT_EQ(rawPixels(dest), (V{0x80FF00}));
}

// A context that is out and a lock both make the surface busy, and a busy surface can be neither
// the destination nor the source of a blit. Each state ends with its own call, ReleaseDC or
// Unlock.
TEST(Surface, BusyWhileItsContextIsOutOrLocked) {
  Display display;
  IDirectDrawSurface* source = display.offscreen(2, 2);
  IDirectDrawSurface* dest = display.offscreen(2, 2);
  HDC dc = nullptr;
  ASSERT_EQ(dest->GetDC(&dc), DD_OK);
  HDC again = nullptr;
  EXPECT_EQ(dest->GetDC(&again), DDERR_SURFACEBUSY);
  EXPECT_EQ(dest->Blt(nullptr, source, nullptr, 0, nullptr), DDERR_SURFACEBUSY);
  EXPECT_EQ(source->Blt(nullptr, dest, nullptr, 0, nullptr), DDERR_SURFACEBUSY);
  // A refused release changes nothing: the context is still out, and the next call must hand back
  // the real one.
  EXPECT_EQ(dest->ReleaseDC(nullptr), DDERR_INVALIDPARAMS);
  ASSERT_EQ(dest->ReleaseDC(dc), DD_OK);
  EXPECT_EQ(dest->Blt(nullptr, source, nullptr, 0, nullptr), DD_OK);

  DDSURFACEDESC d = description();
  ASSERT_EQ(dest->Lock(nullptr, &d, 0, nullptr), DD_OK);
  EXPECT_EQ(dest->Blt(nullptr, source, nullptr, 0, nullptr), DDERR_SURFACEBUSY);
  EXPECT_EQ(dest->Unlock(nullptr), DD_OK);
  // Each Unlock answers one Lock, so a second one finds nothing to end and says so.
  EXPECT_EQ(dest->Unlock(nullptr), DDERR_NOTLOCKED);
}

// A lost surface refuses blits in either role, contexts and locks until Restore is called.
// Restoring gives back the memory and not the picture, so the pixels are zeros where 1 and 2 were,
// and a program has to draw them again.
TEST(Surface, LostUntilRestoredWithItsContentsGone) {
  Display display;
  IDirectDrawSurface* source = display.offscreen(2, 1, {1, 2});
  IDirectDrawSurface* dest = display.offscreen(2, 1, {3, 4});
  device::testing::loseSurface(source);
  EXPECT_EQ(dest->Blt(nullptr, source, nullptr, 0, nullptr), DDERR_SURFACELOST);
  EXPECT_EQ(source->Blt(nullptr, dest, nullptr, 0, nullptr), DDERR_SURFACELOST);
  HDC dc;
  EXPECT_EQ(source->GetDC(&dc), DDERR_SURFACELOST);
  DDSURFACEDESC d = description();
  EXPECT_EQ(source->Lock(nullptr, &d, 0, nullptr), DDERR_SURFACELOST);
  // The first refused blit had dest as its destination, so 3 and 4 must still be there.
  EXPECT_EQ(rawPixels(dest), (V{3, 4}));
  ASSERT_EQ(source->Restore(), DD_OK);
  EXPECT_EQ(rawPixels(source), (V{0, 0}));
  EXPECT_EQ(dest->Blt(nullptr, source, nullptr, 0, nullptr), DD_OK);

  device::testing::loseAllSurfaces();
  EXPECT_EQ(dest->Blt(nullptr, source, nullptr, 0, nullptr), DDERR_SURFACELOST);
}

TEST(Surface, InjectedBltFaultsAreReturnedAndRetriedPresentations) {
  Display display;
  IDirectDrawSurface* primary = display.primary();
  IDirectDrawSurface* back = display.offscreen(480, 800);
  device::testing::failNext("Blt", DDERR_SURFACELOST, 2);
  // Counts the first call as well. Two injected failures are used up by calls one and two, the
  // third goes through and ends the loop, so the count is 3.
  int tries = 1;
  while (primary->Blt(nullptr, back, nullptr, 0, nullptr) == DDERR_SURFACELOST) ++tries;
  EXPECT_EQ(tries, 3);
}

TEST(Primary, BltOntoThePrimaryIsOnTheScreenAndPresented) {
  Display display;
  IDirectDrawSurface* primary = display.primary();
  IDirectDrawSurface* back = display.offscreen(480, 800);
  DDBLTFX fx = fillWith(0xF800);
  ASSERT_EQ(back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  // The clock is virtual and is read before the copy to the primary, because presenting is what
  // must move it. The fill of the back buffer comes earlier and is not part of the difference.
  const uint32_t before = device::testing::now();
  RECT all{0, 0, 480, 800};
  ASSERT_EQ(primary->Blt(&all, back, &all, 0, nullptr), DD_OK);
  EXPECT_GT(device::testing::now(), before) << "presenting steps the virtual clock";
  EXPECT_EQ(rawPixels(primary), V(480 * 800, 0xF800));
}

// Drives the copy through its three steps, in the order they need: planBlit clips and checks the
// rectangles, plainCopy says whether the plan is an unscaled copy within one format, and
// copyChangedRows does the work.
TEST(Blt, APlainCopyWritesAndReportsOnlyTheRowsThatDiffer) {
  // Rows of three pixels, the copy one row up, its first row clipped away
  // by the destination's top: destination rows 1 (in its last pixel) and 3
  // (in its first) differ from what lands on them, row 4 is not reached.
  V source{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  // The destination starts at row -1, so row y receives source row y + 1. Row 1 holds 7 8 0 where
  // 7 8 9 lands, and row 3 holds 0 14 15 where 13 14 15 lands. Rows 0 and 2 already match, and the
  // nineties in row 4 lie below the rectangle's bottom, 4.
  V dest{4, 5, 6, 7, 8, 0, 10, 11, 12, 0, 14, 15, 99, 99, 99};
  // The numbers are width, height, pitch in bytes and bits per pixel: three pixels of four bytes
  // make a pitch of 12.
  device::PixelView from{reinterpret_cast<uint8_t*>(source.data()), 3, 5, 12, 32};
  device::PixelView to{reinterpret_cast<uint8_t*>(dest.data()), 3, 5, 12, 32};
  RECT destRect{0, -1, 3, 4}, sourceRect{0, 0, 3, 5};
  device::gfx::BlitPlan plan;
  ASSERT_EQ(device::gfx::planBlit(to, &destRect, from, &sourceRect, plan), device::gfx::RectCheck::Ok);
  ASSERT_TRUE(device::gfx::plainCopy(to, from, plan));
  // A new record starts with every row marked, so it has to be cleared before it can show what
  // this copy reports. The copy itself only adds marks.
  device::ChangedRows changed(5);
  changed.clear();
  device::gfx::copyChangedRows(to, from, plan, changed);
  EXPECT_EQ(dest, (V{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 99, 99, 99}));
  for (int y = 0; y < 5; ++y) EXPECT_EQ(changed.changed(y), y == 1 || y == 3) << y;

  // Copied again, nothing differs and nothing is reported.
  changed.clear();
  device::gfx::copyChangedRows(to, from, plan, changed);
  EXPECT_FALSE(changed.any());

  // A stretch, a copy between formats and one within the same pixels are not.
  RECT twice{0, 0, 3, 10};
  // Ten destination rows from five source rows: the plan is valid, so the refusal has to come from
  // plainCopy and not from the rectangle check.
  ASSERT_EQ(device::gfx::planBlit(to, &twice, from, &sourceRect, plan), device::gfx::RectCheck::Ok);
  EXPECT_FALSE(device::gfx::plainCopy(to, from, plan));
  // Only the format in the view differs; it still points at the same memory. No pixel is read
  // through it, as it is used for planning and for the question alone.
  device::PixelView narrow = from;
  narrow.bitsPerPixel = 16;
  ASSERT_EQ(device::gfx::planBlit(to, nullptr, narrow, nullptr, plan), device::gfx::RectCheck::Ok);
  EXPECT_FALSE(device::gfx::plainCopy(to, narrow, plan));
  EXPECT_FALSE(device::gfx::plainCopy(to, to, plan));
}

// The pixels alone cannot tell a matching row that was skipped from one that was written again, so
// each case also states which rows must be reported. Reported rows are those that were written,
// whether they differed or not.
TEST(Blt, APlainCopyMarksEveryRowItWritesInBothLayouts) {
  // Rows of 40 pixels, 80 rows, copied whole from a source either just as
  // wide (rows back to back) or 8 pixels wider (the copy starts at x = 8).
  constexpr int kWidth = 40, kHeight = 80;
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> changes;  // row, pixel
    std::vector<int> skipped;                  // rows outside the record of rows that may differ
    // Rows the copy must report. Matching rows belong here too once the copy writes without
    // reading: in the first "new picture" case rows 5 to 74 differ, the 64th of them is row 68,
    // and rows 75 to 79 are listed although they match.
    std::vector<int> marked;
    bool writeAll = false;  // known to be a new picture
  };
  // Rows [from, to) but `skip`, and a change to each of them.
  auto range = [](int from, int to, int skip = -1) {
    std::vector<int> r;
    for (int y = from; y < to; ++y)
      if (y != skip) r.push_back(y);
    return r;
  };
  // The changed pixel moves along with the row number, y % 40, so a comparison that looks at only
  // part of a row would miss some of the rows.
  auto changesIn = [&range](int from, int to, int skip = -1) {
    std::vector<std::pair<int, int>> c;
    for (int y : range(from, to, skip)) c.emplace_back(y, y % kWidth);
    return c;
  };
  // In "two runs" 40 differing rows, one match and 30 more come to 70 in all, but neither run
  // reaches 64, so rows 71 to 79 are still compared and stay unmarked. In "runs" row 9 differs but
  // is outside the record, so it must be neither written nor marked.
  const std::vector<Case> cases{
      {"scattered", {{3, 0}, {10, 39}, {11, 20}, {12, 0}, {79, 39}}, {}, {3, 10, 11, 12, 79}},
      // After 64 differing rows in a row the rest is written unread.
      {"new picture", changesIn(5, 75), {}, range(5, kHeight)},
      // From the 65th row on nothing is read, not even a row that matches
      // (69); a row the record leaves out is not written, and the rows after
      // it are still written unread.
      {"new picture, record with a gap", changesIn(5, 69), {70}, range(5, kHeight, 70)},
      {"record", {{2, 5}, {4, 5}, {6, 5}}, {4, 5}, {2, 6}},
      // Runs of differing rows end at a row that matches, at the record's
      // end and at the last row.
      {"runs",
       {{0, 1}, {1, 2}, {2, 3}, {4, 0}, {5, 39}, {8, 8}, {9, 9}, {78, 0}, {79, 1}},
       {9},
       {0, 1, 2, 4, 5, 8, 78, 79}},
      // A row that matches starts the count of differing rows again.
      {"two runs", changesIn(0, 71, 40), {}, range(0, 71, 40)},
      // Known to be another picture: every row the record holds is written
      // unread, those that match as well.
      {"known new picture", {{3, 0}}, {70}, range(0, kHeight, 70), true},
  };
  for (int extra : {0, 8})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << " extra=" << extra);
      const int sourceWidth = kWidth + extra;
      std::vector<uint16_t> source(static_cast<size_t>(sourceWidth) * kHeight), dest(kWidth * kHeight);
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
          source[static_cast<size_t>(y) * sourceWidth + extra + x] = dest[y * kWidth + x] =
              static_cast<uint16_t>(y * 131 + x);
      // Flipping one bit makes the pixel differ from the source whatever its value. Before this
      // the two pictures are equal, and since rows start 131 apart and are 40 wide, no pixel value
      // occurs twice, so a row copied from the wrong place would show.
      for (auto [y, x] : c.changes) dest[y * kWidth + x] ^= 0x0100;
      // Kept for the rows outside the record, which must still hold their old pixels after the
      // copy, the changed one included.
      const std::vector<uint16_t> before = dest;
      device::PixelView from{reinterpret_cast<uint8_t*>(source.data()), sourceWidth, kHeight, sourceWidth * 2,
                             16};
      device::PixelView to{reinterpret_cast<uint8_t*>(dest.data()), kWidth, kHeight, kWidth * 2, 16};
      // With 8 extra columns the copy begins at x = 8 and the source pitch is 96 bytes against 80
      // in the destination. With none, both pitches are equal and the rows lie back to back.
      RECT sourceRect{extra, 0, sourceWidth, kHeight};
      device::gfx::BlitPlan plan;
      ASSERT_EQ(device::gfx::planBlit(to, nullptr, from, &sourceRect, plan), device::gfx::RectCheck::Ok);
      ASSERT_TRUE(device::gfx::plainCopy(to, from, plan));
      auto skipped = [&c](int y) {
        return std::find(c.skipped.begin(), c.skipped.end(), y) != c.skipped.end();
      };
      device::ChangedRows differing(kHeight);
      differing.clear();
      for (int y = 0; y < kHeight; ++y)
        if (!skipped(y)) differing.mark(y);
      device::ChangedRows changed(kHeight);
      changed.clear();
      // The record and the flag say different things: a row missing from the record is left alone
      // even when the flag tells the copy to write without comparing.
      device::gfx::copyChangedRows(to, from, plan, changed, &differing, c.writeAll);
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
          ASSERT_EQ(dest[y * kWidth + x], skipped(y)
                                              ? before[y * kWidth + x]
                                              : source[static_cast<size_t>(y) * sourceWidth + extra + x])
              << y << "," << x;
        const bool marked = std::find(c.marked.begin(), c.marked.end(), y) != c.marked.end();
        EXPECT_EQ(changed.changed(y), marked) << y;
      }
    }
}

TEST(Blt, APlainCopyOfWideRowsStillReadsEachRowBeforeItIsWritten) {
  // Rows of 8 KiB, a whole block of rows read before they are written: each
  // row is still compared first, so row 2 and row 4 (the last), which match,
  // are not written.
  constexpr int kWidth = 4096, kHeight = 5;
  std::vector<uint16_t> source(static_cast<size_t>(kWidth) * kHeight, 7), dest = source;
  // The difference sits in the last pixel of the row, so the comparison has to read all 8192 bytes
  // to find it.
  for (int y : {0, 1, 3}) dest[static_cast<size_t>(y) * kWidth + kWidth - 1] = 8;
  device::PixelView from{reinterpret_cast<uint8_t*>(source.data()), kWidth, kHeight, kWidth * 2, 16};
  device::PixelView to{reinterpret_cast<uint8_t*>(dest.data()), kWidth, kHeight, kWidth * 2, 16};
  device::gfx::BlitPlan plan;
  ASSERT_EQ(device::gfx::planBlit(to, nullptr, from, nullptr, plan), device::gfx::RectCheck::Ok);
  device::ChangedRows changed(kHeight);
  changed.clear();
  device::gfx::copyChangedRows(to, from, plan, changed);
  // This would hold even if rows 2 and 4 had been written, since they match the source. The record
  // checked next is what shows that they were left out.
  EXPECT_EQ(dest, source);
  for (int y = 0; y < kHeight; ++y) EXPECT_EQ(changed.changed(y), y == 0 || y == 1 || y == 3) << y;
}

// Raw XRGB8888 pixels read through a context, which writes nothing.
V readThroughDC(IDirectDrawSurface* s, int w, int h) {
  HDC dc = nullptr;
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that returns one.
  EXPECT_EQ(s->GetDC(&dc), DD_OK);
  V out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      COLORREF c = GetPixel(dc, x, y);
      // Swaps the outer bytes of a COLORREF: 0x563412 becomes 0x12 at the top, 0x34 kept in the
      // middle and 0x56 at the bottom, that is 0x123456.
      out.push_back((c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF));
    }
  s->ReleaseDC(dc);
  return out;
}

// A copy that skips rows it believes unchanged goes wrong only after a certain history, so this
// test keeps its own model of each surface and compares after every frame. The models are plain
// arrays, changed beside each write. The seed is fixed, so a failing frame number fails again on
// the next run.
TEST(Blt, FramesOfWholeCopiesBetweenTheSameSurfacesShowEveryWrite) {
  // A background copied into a back buffer and that onto the screen, frame
  // after frame, with every other way of writing either in between; each
  // frame's screen must be what a full copy would give.
  constexpr int kW = 4, kH = 6;
  Display display(32, kW, kH);
  V bgModel(kW * kH);
  for (int i = 0; i < kW * kH; ++i) bgModel[i] = 0x010101u * (i + 1);
  IDirectDrawSurface* bg = display.offscreen(kW, kH, bgModel);
  IDirectDrawSurface* other = display.offscreen(kW, kH);
  IDirectDrawSurface* back = display.offscreen(kW, kH);
  IDirectDrawSurface* primary = display.primary();
  IDirectDrawSurface* spot = display.offscreen(1, 1, {0x00ABCDEF});
  V backModel(kW * kH, 0), primaryModel(kW * kH, 0);
  std::mt19937 random(7);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // Sets one random pixel through a context and the same one in the model. SetPixel takes a
  // COLORREF, so the red and blue bytes of the value are swapped on the way in.
  auto setThroughDC = [&](IDirectDrawSurface* s, V& model, uint32_t value) {
    const int x = pick(kW), y = pick(kH);
    HDC dc = nullptr;
    ASSERT_EQ(s->GetDC(&dc), DD_OK);
    SetPixel(dc, x, y, (value & 0xFF) << 16 | (value & 0xFF00) | (value >> 16 & 0xFF));
    s->ReleaseDC(dc);
    model[y * kW + x] = value;
  };
  for (int frame = 0; frame < 300; ++frame) {
    SCOPED_TRACE(frame);
    DDBLTFX erase = fillWith(0x111111);
    // The whole-surface fill is covered at once by the background, so its colour must not be seen
    // in any frame, even if the surface merely notes the fill and leaves the rows unwritten.
    ASSERT_EQ(back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &erase), DD_OK);
    ASSERT_EQ(back->Blt(nullptr, bg, nullptr, 0, nullptr), DD_OK);
    backModel = bgModel;
    // A value that no earlier frame used, so a pixel left over from another frame cannot pass for
    // this one.
    const uint32_t value = 0x200000u + static_cast<uint32_t>(frame);
    switch (pick(8)) {
      case 0: {  // a small copy
        const int x = pick(kW), y = pick(kH);
        RECT to{x, y, x + 1, y + 1};
        ASSERT_EQ(back->Blt(&to, spot, nullptr, 0, nullptr), DD_OK);
        backModel[y * kW + x] = 0x00ABCDEF;
        break;
      }
      case 1:
        setThroughDC(back, backModel, value);
        break;
      case 2:  // the background itself changes
        // The background changes after it was copied, so the back buffer must keep the old pixel
        // in this frame and show the new one in the next. That is why backModel was copied before
        // the switch.
        setThroughDC(bg, bgModel, value);
        break;
      case 3: {  // the background is copied elsewhere too
        ASSERT_EQ(other->Blt(nullptr, bg, nullptr, 0, nullptr), DD_OK);
        break;
      }
      case 4: {  // the screen is written on its own
        const int y = pick(kH);
        RECT row{0, y, kW, y + 1};
        DDBLTFX fx = fillWith(value);
        // No model is updated here: the whole copy from the back buffer that ends the frame must
        // cover this row again, even where the back buffer has not changed since the last frame.
        ASSERT_EQ(primary->Blt(&row, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
        break;
      }
      case 5: {  // a lock
        DDSURFACEDESC d = description();
        ASSERT_EQ(back->Lock(nullptr, &d, 0, nullptr), DD_OK);
        const int x = pick(kW), y = pick(kH);
        // lPitch is in bytes, so the row offset is added to a byte pointer and x is multiplied by
        // the four bytes of a pixel.
        std::memcpy(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * 4, &value, 4);
        back->Unlock(nullptr);
        backModel[y * kW + x] = value;
        break;
      }
      case 6: {  // text and a copy through the back buffer's context
        HDC dc = nullptr, from = nullptr;
        ASSERT_EQ(back->GetDC(&dc), DD_OK);
        ASSERT_EQ(spot->GetDC(&from), DD_OK);
        const int x = pick(kW), y = pick(kH);
        // Odd frames draw text and even frames a one-pixel copy. Which pixels the glyph touches is
        // not modelled, so the model is read back from the surface, and what is tested is that
        // these pixels then reach the screen.
        if (frame % 2) {
          ExtTextOutW(dc, x - 2, y - 3, 0, nullptr, L"8", 1, nullptr);
        } else {
          StretchBlt(dc, x, y, 1, 1, from, 0, 0, 1, 1, SRCCOPY);
        }
        spot->ReleaseDC(from);
        back->ReleaseDC(dc);
        backModel = readThroughDC(back, kW, kH);
        break;
      }
      default:  // the background is copied back from the back buffer
        // At this point the back buffer holds exactly the background, so the copy brings no new
        // pixels. Later frames must still be right after the two surfaces have served as source
        // and destination in both directions.
        ASSERT_EQ(bg->Blt(nullptr, back, nullptr, 0, nullptr), DD_OK);
        bgModel = backModel;
        break;
    }
    ASSERT_EQ(readThroughDC(back, kW, kH), backModel);
    ASSERT_EQ(primary->Blt(nullptr, back, nullptr, 0, nullptr), DD_OK);
    primaryModel = backModel;
    ASSERT_EQ(readThroughDC(primary, kW, kH), primaryModel);
    ASSERT_EQ(readThroughDC(bg, kW, kH), bgModel);
  }
}

TEST(Blt, SameSurfaceOverlappingCopyReadsTheOriginal) {
  Display display;
  IDirectDrawSurface* s = display.offscreen(4, 1, {1, 2, 3, 4});
  // Moved right by one, the three pixels overlap their own destination. A plain copy from left to
  // right would spread the first value and give 1 1 1 1.
  RECT from{0, 0, 3, 1}, to{1, 0, 4, 1};
  ASSERT_EQ(s->Blt(&to, s, &from, 0, nullptr), DD_OK);
  EXPECT_EQ(rawPixels(s), (V{1, 1, 2, 3}));
}

// The portable kernels are the reference. Both sides start from equal buffers and go through the
// same calls, so any difference belongs to the set under test. The buffers are carried from one
// kernel to the next, which works because each step asserts that they are equal again.
TEST(RowKernels, EveryKernelSetOfThisCpuMatchesThePortableOne) {
  using device::gfx::ColumnMap;
  const auto& portable = device::gfx::portableRowKernels();
  for (const device::gfx::RowKernels* set : device::gfx::availableRowKernels()) {
    SCOPED_TRACE(set->name);
    const auto& fast = *set;
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
      // Lengths from 1 to 150 reach rows shorter than a vector step as well as long ones with
      // leftovers of many sizes at the end.
      const int n = 1 + static_cast<int>(random() % 150);
      std::vector<uint16_t> src16(n), a16(n), b16(n);
      std::vector<uint32_t> src32(n), a32(n), b32(n);
      for (int i = 0; i < n; ++i) {
        // About a third of the pixels are zero, which is the key passed to the compose kernels;
        // purely random values would hardly ever hit it.
        src16[i] = random() % 3 ? static_cast<uint16_t>(random()) : 0;
        src32[i] = random() % 3 ? static_cast<uint32_t>(random()) : 0;
        a16[i] = b16[i] = static_cast<uint16_t>(random());
        a32[i] = b32[i] = static_cast<uint32_t>(random());
      }
      fast.compose16(a16.data(), src16.data(), n, 0);
      portable.compose16(b16.data(), src16.data(), n, 0);
      ASSERT_EQ(a16, b16);
      fast.compose32(a32.data(), src32.data(), n, 0);
      portable.compose32(b32.data(), src32.data(), n, 0);
      ASSERT_EQ(a32, b32);
      std::vector<uint8_t> coverage(n);
      // A quarter of the coverage values are exactly 0 or 255, so that the two ends of the blend
      // occur often beside the values in between.
      for (auto& c : coverage) c = static_cast<uint8_t>(random() % 4 ? random() : (random() % 2) * 255);
      // The 32-bit blend is compared on pixels whose top byte is zero. The compose step can have
      // brought in random top bytes, so they are cleared first and the second buffer is made equal
      // again.
      for (auto& p : a32) p &= 0x00FFFFFF;
      b32 = a32;
      fast.blendCoverage16(a16.data(), coverage.data(), n, 0xF81F);
      portable.blendCoverage16(b16.data(), coverage.data(), n, 0xF81F);
      ASSERT_EQ(a16, b16);
      fast.blendCoverage32(a32.data(), coverage.data(), n, 0x00FF8001);
      portable.blendCoverage32(b32.data(), coverage.data(), n, 0x00FF8001);
      ASSERT_EQ(a32, b32);
      // One pixel fewer than the buffer holds, so a fill that runs past its count changes the last
      // pixel and the comparison finds it. With n = 1 this is also the fill of nothing.
      fast.fill16(a16.data(), n - 1, 0x1234);
      portable.fill16(b16.data(), n - 1, 0x1234);
      ASSERT_EQ(a16, b16);
      fast.fill32(a32.data(), n - 1, 0x00010101);
      portable.fill32(b32.data(), n - 1, 0x00010101);
      ASSERT_EQ(a32, b32);

      for (int bytes : {2, 4}) {
        const int sourceWidth = 1 + static_cast<int>(random() % 120);
        std::vector<uint8_t> row(static_cast<size_t>(sourceWidth) * bytes);
        for (auto& b : row) b = static_cast<uint8_t>(random());
        ColumnMap map;
        map.bytesPerPixel = bytes;
        for (int i = 0; i < n; ++i)
          map.columns.push_back(static_cast<int32_t>((int64_t(2 * i + 1) * sourceWidth) / (2 * n)));
        // Fits the map to the source width and to the kernel set in use, and must come after the
        // columns are filled in and before the map is handed to a scaling kernel. For n = 4 and a
        // source of 2 the columns are 0, 0, 1, 1.
        device::gfx::prepareChunks(map, sourceWidth, fast);
        std::vector<uint8_t> x(static_cast<size_t>(n) * bytes), y(x.size());
        fast.scaleRow(x.data(), row.data(), map);
        portable.scaleRow(y.data(), row.data(), map);
        ASSERT_EQ(x, y) << "n " << n << " from " << sourceWidth << " bytes " << bytes;
        // Keyed: the first source pixel's value is the key.
        std::vector<uint8_t> keyedA(x.size(), 0x5A), keyedB(x.size(), 0x5A);
        if (bytes == 2) {
          uint16_t key;
          // Read with memcpy because the row is a vector of bytes. Taking the key from the row
          // itself makes sure that the value occurs in it, and the 0x5A bytes then show which
          // pixels were left out.
          std::memcpy(&key, row.data(), 2);
          fast.scaleCompose16(reinterpret_cast<uint16_t*>(keyedA.data()), row.data(), map, key);
          portable.scaleCompose16(reinterpret_cast<uint16_t*>(keyedB.data()), row.data(), map, key);
        } else {
          uint32_t key;
          std::memcpy(&key, row.data(), 4);
          fast.scaleCompose32(reinterpret_cast<uint32_t*>(keyedA.data()), row.data(), map, key);
          portable.scaleCompose32(reinterpret_cast<uint32_t*>(keyedB.data()), row.data(), map, key);
        }
        ASSERT_EQ(keyedA, keyedB) << "keyed, n " << n << " from " << sourceWidth << " bytes " << bytes;
      }
    }
  }
}

TEST(RowKernels, EveryKernelSetComposesAWholeSpanAsThePortableRowsDo) {
  // Several destination rows in one call, some sampling the same source row,
  // with bytes between the rows that must stay as they are.
  using device::gfx::ColumnMap;
  const auto& portable = device::gfx::portableRowKernels();
  for (const device::gfx::RowKernels* set : device::gfx::availableRowKernels()) {
    SCOPED_TRACE(set->name);
    std::mt19937 random(11);
    for (int round = 0; round < 100; ++round) {
      for (int bytes : {2, 4}) {
        const int n = 1 + static_cast<int>(random() % 130);
        const int sourceWidth = 1 + static_cast<int>(random() % 100);
        const int sourceHeight = 1 + static_cast<int>(random() % 5);
        const int rows = 1 + static_cast<int>(random() % 9);
        std::vector<uint8_t> source(static_cast<size_t>(sourceWidth) * sourceHeight * bytes);
        // Zeros are drawn byte by byte, so about one 16-bit pixel in nine comes out as the zero
        // key, and about one 32-bit pixel in eighty.
        for (auto& b : source) b = random() % 3 ? static_cast<uint8_t>(random()) : 0;
        ColumnMap map;
        map.bytesPerPixel = bytes;
        for (int i = 0; i < n; ++i)
          map.columns.push_back(static_cast<int32_t>((int64_t(2 * i + 1) * sourceWidth) / (2 * n)));
        device::gfx::prepareChunks(map, sourceWidth, *set);
        // Destination row r takes source row r * sourceHeight / rows: four rows from two give 0,
        // 0, 1, 1, so neighbours share a pointer. When the source has more rows, some are passed
        // over.
        std::vector<const uint8_t*> sourceRows;
        for (int r = 0; r < rows; ++r)
          sourceRows.push_back(source.data() +
                               static_cast<size_t>(r * sourceHeight / rows) * sourceWidth * bytes);
        const std::ptrdiff_t pitch = static_cast<std::ptrdiff_t>(n) * bytes + 8;
        std::vector<uint8_t> fast(static_cast<size_t>(pitch) * rows), expected(fast.size());
        // Both buffers get the same noise, the eight bytes after each row included, so the single
        // comparison at the end also covers the gaps.
        for (size_t i = 0; i < fast.size(); ++i) fast[i] = expected[i] = static_cast<uint8_t>(random());
        device::gfx::RowSpan span;
        span.dest = fast.data();
        span.destPitch = pitch;
        span.sourceRows = sourceRows.data();
        span.rows = rows;
        set->scaleComposeRows(span, map, 0);  // the key is the zero pixel
        // The chunks depend on the kernel set, so the portable rows get their own copy of the map,
        // prepared for them. The columns are the same in both.
        ColumnMap portableMap = map;
        device::gfx::prepareChunks(portableMap, sourceWidth, portable);
        for (int r = 0; r < rows; ++r) {
          uint8_t* row = expected.data() + r * pitch;
          if (bytes == 2)
            portable.scaleCompose16(reinterpret_cast<uint16_t*>(row), sourceRows[r], portableMap, 0);
          else
            portable.scaleCompose32(reinterpret_cast<uint32_t*>(row), sourceRows[r], portableMap, 0);
        }
        ASSERT_EQ(fast, expected) << "n " << n << " from " << sourceWidth << " rows " << rows << " bytes "
                                  << bytes;
      }
    }
  }
}

TEST(RowKernels, EveryKernelSetComposesAnUnscaledBlockAsThePortableRowsDo) {
  // Rows of every width around the vector steps, a pitch apart on both sides,
  // with bytes between the rows that must stay as they are.
  const auto& portable = device::gfx::portableRowKernels();
  for (const device::gfx::RowKernels* set : device::gfx::availableRowKernels()) {
    SCOPED_TRACE(set->name);
    std::mt19937 random(13);
    for (int round = 0; round < 100; ++round) {
      for (int bytes : {2, 4}) {
        const int n = 1 + static_cast<int>(random() % 70);
        const int rows = 1 + static_cast<int>(random() % 9);
        // The source rows are 0, 4 or 8 bytes apart and the destination rows 8. A kernel that used
        // one pitch for both sides, or took the rows to be back to back, would read or write the
        // wrong place.
        const std::ptrdiff_t sourcePitch = static_cast<std::ptrdiff_t>(n) * bytes + 4 * (random() % 3);
        const std::ptrdiff_t destPitch = static_cast<std::ptrdiff_t>(n) * bytes + 8;
        std::vector<uint8_t> source(static_cast<size_t>(sourcePitch) * rows);
        for (auto& b : source) b = random() % 3 ? static_cast<uint8_t>(random()) : 0;
        std::vector<uint8_t> fast(static_cast<size_t>(destPitch) * rows), expected(fast.size());
        for (size_t i = 0; i < fast.size(); ++i) fast[i] = expected[i] = static_cast<uint8_t>(random());
        set->composeBlock(
            device::gfx::PixelBlock{fast.data(), destPitch, source.data(), sourcePitch, n, rows, bytes},
            0);  // the key is the zero pixel
        // The expected picture is built one row at a time with the portable kernel, each row's
        // address worked out from its own pitch.
        for (int r = 0; r < rows; ++r) {
          uint8_t* to = expected.data() + r * destPitch;
          const uint8_t* from = source.data() + r * sourcePitch;
          if (bytes == 2)
            portable.compose16(reinterpret_cast<uint16_t*>(to), reinterpret_cast<const uint16_t*>(from), n,
                               0);
          else
            portable.compose32(reinterpret_cast<uint32_t*>(to), reinterpret_cast<const uint32_t*>(from), n,
                               0);
        }
        ASSERT_EQ(fast, expected) << "n " << n << " rows " << rows << " bytes " << bytes;
      }
    }
  }
}

TEST(Blt, KeptColumnMapsServeOnlyTheirOwnGeometry) {
  // Many stretches of one picture, more than are kept, each drawn twice in
  // different orders, sample exactly as nearest neighbour at pixel centres.
  Display display;
  constexpr int kSourceWidth = 40, kDestWidth = 70;
  V pixels(kSourceWidth * 2);
  for (int i = 0; i < kSourceWidth * 2; ++i) pixels[i] = i % 7 == 3 ? 0 : 100 + i;
  IDirectDrawSurface* source = display.offscreen(kSourceWidth, 2, pixels);
  setKey(source, 0);
  IDirectDrawSurface* dest = display.offscreen(kDestWidth, 2);
  std::vector<std::pair<RECT, RECT>> blits;  // source, destination
  // Of the 3 * 4 * 4 * 6 = 288 combinations, the 24 that end at or left of column 0 are dropped,
  // since a destination wholly outside is refused; 264 remain. The widest source part ends at 11 +
  // 29 = 40, just inside the picture.
  for (LONG left : {0, 3, 11})
    for (LONG w : {1, 5, 17, 29})
      for (LONG x : {-9, 0, 4, 63})
        for (LONG dw : {1, 9, 16, 23, 40, 66})
          if (x + dw > 0) blits.push_back({{left, 0, left + w, 2}, {x, 0, x + dw, 2}});
  for (bool reversed : {false, true}) {
    for (size_t b = 0; b < blits.size(); ++b) {
      auto [from, to] = blits[reversed ? blits.size() - 1 - b : b];
      V expected(kDestWidth * 2, 9);
      setRawPixels(dest, expected);
      for (LONG y = 0; y < 2; ++y)
        for (LONG x = std::max<LONG>(to.left, 0); x < std::min<LONG>(to.right, kDestWidth); ++x) {
          const int64_t w = from.right - from.left, dw = to.right - to.left;
          // The offset counts from to.left even when that is negative, so clipping does not move
          // the samples. For a width of 5 drawn as 9, the destination pixel at offset 4 takes (2 *
          // 4 + 1) * 5 / 18 = 2.
          const uint32_t p = pixels[y * kSourceWidth + from.left + (2 * (x - to.left) + 1) * w / (2 * dw)];
          if (p != 0) expected[y * kDestWidth + x] = p;
        }
      // Each order leaves different maps kept when a blit comes round again, so one that was
      // looked up by too little of its geometry would sample wrong columns here.
      ASSERT_EQ(dest->Blt(&to, source, &from, DDBLT_KEYSRC, nullptr), DD_OK);
      ASSERT_EQ(rawPixels(dest), expected) << "blit " << b << (reversed ? " reversed" : "");
    }
  }
}

// `source` stretched as a copy of it that no blit has seen before draws it,
// onto a new destination filled with 9; the copy is made unscaled, which
// only reads the source.
V freshStretch(Display& display, IDirectDrawSurface* source, int sourceWidth, int sourceHeight, RECT to,
               DWORD flags, int destWidth, int destHeight) {
  IDirectDrawSurface* copy = display.offscreen(sourceWidth, sourceHeight);
  EXPECT_EQ(copy->Blt(nullptr, source, nullptr, 0, nullptr), DD_OK);  // unscaled: read only
  // The copy brings over pixels and not the key, so the key is set again. It has no effect when
  // the flags do not ask for it.
  setKey(copy, 0);
  IDirectDrawSurface* dest = display.offscreen(destWidth, destHeight, V(destWidth * destHeight, 9));
  EXPECT_EQ(dest->Blt(&to, copy, nullptr, flags, nullptr), DD_OK);
  return rawPixels(dest);
}

TEST(Blt, RepeatedStretchesDrawAsTheFirst) {
  // A stretch drawn again may be copied from the one kept: it draws the same
  // at every clipping of its size, keyed or not, widened, narrowed or
  // stretched in height only, and also after bigger stretches have pushed it
  // out.
  struct Case {
    const char* name;
    int depth, sourceWidth, sourceHeight, destWidth, destHeight;
    std::vector<RECT> blits;
  };
  // Destinations in the stretch's own size, clipped by each edge in turn.
  const std::vector<RECT> edges = {{2, 1, 9, 6}, {-3, 1, 4, 6}, {8, -2, 15, 3}, {-4, 6, 3, 11}};
  // Seven stretches from 480 × 800 down to 420 × 740 take 9,713,200 bytes at four bytes a pixel,
  // more than the 8,388,608 of 8 MiB, so they cannot all be kept and the next round has to draw
  // some anew.
  std::vector<RECT> shrinking;  // past the 8 MiB kept
  for (LONG i = 0; i < 7; ++i) shrinking.push_back({0, 0, 480 - 10 * i, 800 - 10 * i});
  const Case cases[] = {
      {"widened, clipped", 16, 5, 4, 12, 9, edges},
      {"narrowed, clipped", 16, 13, 9, 12, 9, edges},
      {"wider and narrower", 32, 6, 3, 12, 6, {{0, 0, 12, 6}, {1, 1, 4, 3}, {0, 0, 12, 6}}},
      {"height only", 16, 6, 5, 12, 6, {{0, 0, 6, 3}, {3, -2, 9, 4}, {6, 1, 12, 9}}},
      {"more than the room kept", 32, 960, 3, 480, 800, shrinking},
  };
  for (const Case& c : cases) {
    Display display(c.depth);
    V pixels(c.sourceWidth * c.sourceHeight);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = i % 5 == 2 ? 0 : 100 + i;
    IDirectDrawSurface* source = display.offscreen(c.sourceWidth, c.sourceHeight, pixels);
    setKey(source, 0);
    IDirectDrawSurface* dest = display.offscreen(c.destWidth, c.destHeight);
    // The first round meets the stretches new and the later ones may find them kept. Each is drawn
    // without and with the key in turn, so a picture kept for one must not be used for the other.
    for (int round = 0; round < 3; ++round)
      for (size_t b = 0; b < c.blits.size(); ++b)
        for (DWORD flags : {DWORD{0}, DWORD{DDBLT_KEYSRC}}) {
          SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round) + ", blit " +
                       std::to_string(b) + (flags ? " keyed" : ""));
          // The destination is filled with the same 9 that freshStretch starts from, so pixels
          // left out by the key compare equal and nothing of the previous blit shows through.
          DDBLTFX fx = fillWith(9);
          ASSERT_EQ(dest->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
          RECT to = c.blits[b];
          ASSERT_EQ(dest->Blt(&to, source, nullptr, flags, nullptr), DD_OK);
          ASSERT_EQ(rawPixels(dest), freshStretch(display, source, c.sourceWidth, c.sourceHeight, to, flags,
                                                  c.destWidth, c.destHeight));
        }
  }
}

// Each case changes the source by a different route, and each route has to make the kept stretch
// stale. The reference is drawn from a new copy of the source after the write, so no expected
// pixels need to be listed by hand.
TEST(Blt, AKeptStretchIsRedrawnAfterAnyWriteToItsSource) {
  struct Case {
    const char* name;
    // A plain function pointer, so the cases can only be lambdas that capture nothing. They return
    // void, which ASSERT needs; a failed ASSERT leaves just the lambda and not the test.
    void (*write)(Display&, IDirectDrawSurface*);
  };
  const Case cases[] = {
      {"fill of a part",
       [](Display&, IDirectDrawSurface* s) {
         RECT part{1, 0, 3, 1};
         DDBLTFX fx = fillWith(0x1234);
         ASSERT_EQ(s->Blt(&part, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
       }},
      {"fill of the whole",
       [](Display&, IDirectDrawSurface* s) {
         DDBLTFX fx = fillWith(0x4321);
         ASSERT_EQ(s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
       }},
      {"copy onto it",
       [](Display& d, IDirectDrawSurface* s) {
         IDirectDrawSurface* other = d.offscreen(1, 1, {0x777});
         RECT at{2, 1, 3, 2};
         ASSERT_EQ(s->Blt(&at, other, nullptr, 0, nullptr), DD_OK);
       }},
      {"blend onto it",
       [](Display& d, IDirectDrawSurface* s) {
         IDirectDrawSurface* other = d.offscreen(1, 1, {0xFFFF});
         // Half alpha over the whole surface, as no destination rectangle is given: the single
         // white pixel is stretched over all sixteen.
         DDALPHABLTFX fx{sizeof(DDALPHABLTFX), {255, 255, 255, 128}, 0};
         ASSERT_EQ(s->AlphaBlt(nullptr, other, nullptr, 0, &fx), DD_OK);
       }},
      {"lock", [](Display&, IDirectDrawSurface* s) { setRawPixels(s, V(16, 0x0F0F)); }},
      {"GDI",
       [](Display&, IDirectDrawSurface* s) {
         HDC dc = nullptr;
         ASSERT_EQ(s->GetDC(&dc), DD_OK);
         SetPixel(dc, 0, 0, RGB(255, 255, 255));
         ASSERT_EQ(s->ReleaseDC(dc), DD_OK);
       }},
      {"lost and restored",
       [](Display&, IDirectDrawSurface* s) {
         // The source comes back filled with zeros, which is its key, so the right result is a
         // destination of nines alone. The old kept stretch would still show the lost picture.
         device::testing::loseSurface(s);
         ASSERT_EQ(s->Restore(), DD_OK);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Display display;
    // Narrowed, as a keyed stretch must be to be kept.
    IDirectDrawSurface* source =
        display.offscreen(8, 2, {1, 0, 3, 4, 5, 6, 0, 8, 9, 10, 0, 12, 13, 14, 15, 0});
    setKey(source, 0);
    IDirectDrawSurface* dest = display.offscreen(7, 5);
    RECT to{1, 0, 6, 5};
    // Starts with a fill, because a keyed stretch leaves holes and the picture of the draw before
    // would otherwise show through them.
    const auto stretch = [&] {
      DDBLTFX fx = fillWith(9);
      ASSERT_EQ(dest->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
      ASSERT_EQ(dest->Blt(&to, source, nullptr, DDBLT_KEYSRC, nullptr), DD_OK);
    };
    for (int i = 0; i < 3; ++i) stretch();  // kept from the second on
    // The write comes after the stretch was kept and before it is drawn once more with the same
    // rectangles and flags, which is the moment a stale picture would be used.
    c.write(display, source);
    stretch();
    EXPECT_EQ(rawPixels(dest), freshStretch(display, source, 8, 2, to, DDBLT_KEYSRC, 7, 5));
  }
}
