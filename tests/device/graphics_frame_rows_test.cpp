// Frames of whole copies (background into back buffer, back buffer onto the
// screen) that skip the rows neither side wrote: after every kind of drawing
// in between, each copy must leave what a full copy would.
#include <string>

#include <device/com.h>
#include <device/imaging.h>
#include <device/shell_images.h>

#include "graphics_support.h"
#include "support/com_apartment.h"

using namespace graphics_test;

namespace {

using V = std::vector<uint32_t>;

constexpr int kW = 8, kH = 6;

// Raw pixels read through a context, which writes nothing and so leaves the
// surface's record of written rows as it was (a Lock would not).
V readThroughDC(IDirectDrawSurface* s) {
  HDC dc = nullptr;
  EXPECT_EQ(s->GetDC(&dc), DD_OK);
  V out;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) out.push_back(GetPixel(dc, x, y));
  s->ReleaseDC(dc);
  return out;
}

std::wstring picture() {
  std::string path = std::string(BEATWICK_FIXTURES) + "/images/pattern24.bmp";
  return std::wstring(path.begin(), path.end());
}

struct Scene {
  IDirectDrawSurface *background, *back, *primary;
  IImage* image;
  HBITMAP bitmap;
};

// Draws through the context of `s` and gives it back.
template <typename Draw>
void throughDC(IDirectDrawSurface* s, Draw draw) {
  HDC dc = nullptr;
  ASSERT_EQ(s->GetDC(&dc), DD_OK);
  draw(dc);
  ASSERT_EQ(s->ReleaseDC(dc), DD_OK);
}

// Copies the scene's bitmap through a memory context into `s`.
template <typename Copy>
void fromBitmap(const Scene& scene, IDirectDrawSurface* s, Copy copy) {
  HDC memory = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(memory, scene.bitmap);
  throughDC(s, [&](HDC dc) { copy(dc, memory); });
  SelectObject(memory, previous);
  DeleteDC(memory);
}

void drawPicture(const Scene& scene, IDirectDrawSurface* s) {
  RECT at{2, 1, 6, 4};
  throughDC(s, [&](HDC dc) { EXPECT_EQ(scene.image->Draw(dc, &at, nullptr), S_OK); });
}

}  // namespace

TEST(FrameRows, EveryWayOfDrawingBetweenWholeCopiesReachesTheScreen) {
  struct Case {
    const char* name;
    void (*draw)(const Scene&);  // between the copy into the back buffer and the one onto the screen
  };
  const Case cases[] = {
      {"picture into the back buffer", [](const Scene& s) { drawPicture(s, s.back); }},
      {"picture into the background", [](const Scene& s) { drawPicture(s, s.background); }},
      {"picture onto the screen", [](const Scene& s) { drawPicture(s, s.primary); }},
      {"clipped text into the back buffer",
       [](const Scene& s) {
         throughDC(s.back, [](HDC dc) {
           RECT clip{0, 2, kW, 4};
           SetBkMode(dc, OPAQUE);
           ExtTextOutW(dc, 0, -4, ETO_CLIPPED, &clip, L"W8", 2, nullptr);
         });
       }},
      {"keyed bitmap into the back buffer",
       [](const Scene& s) {
         fromBitmap(s, s.back,
                    [](HDC dc, HDC from) { TransparentImage(dc, 1, 3, 8, 6, from, 0, 0, 4, 3, 0); });
       }},
      {"blended bitmap into the background",
       [](const Scene& s) {
         fromBitmap(s, s.background, [](HDC dc, HDC from) {
           AlphaBlend(dc, 0, 4, 4, 3, from, 0, 0, 4, 3, BLENDFUNCTION{AC_SRC_OVER, 0, 128, 0});
         });
       }},
      {"stretched copy onto the screen",
       [](const Scene& s) {
         RECT half{0, 0, kW, kH / 2};
         ASSERT_EQ(s.primary->Blt(&half, s.background, nullptr, 0, nullptr), DD_OK);
       }},
      {"whole fill of the back buffer, then a keyed copy",
       [](const Scene& s) {
         DDBLTFX fx = fillWith(0x00FF00);
         ASSERT_EQ(s.back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
         setKey(s.background, 0x000001);
         ASSERT_EQ(s.back->Blt(nullptr, s.background, nullptr, DDBLT_KEYSRC, nullptr), DD_OK);
       }},
      {"back buffer lost and restored",
       [](const Scene& s) {
         device::testing::loseSurface(s.back);
         ASSERT_EQ(s.back->Restore(), DD_OK);
       }},
      {"screen lost and restored",
       [](const Scene& s) {
         device::testing::loseSurface(s.primary);
         ASSERT_EQ(s.primary->Restore(), DD_OK);
       }},
  };
  // How the background goes into the back buffer each frame: whole, as a
  // strip's frame, stretched, or the strip's next frame each time (an
  // animation). A copy that repeats the last one exactly rewrites only the
  // rows written since, so each must still undo every drawing of the frame
  // before; one of another frame must still reach the screen whole.
  struct Copy {
    const char* name;
    int backgroundWidth;
    RECT source;
    int frames = 1;  // of the strip, one a frame in turn
  };
  const Copy copies[] = {
      {"whole", kW, {0, 0, kW, kH}},
      {"strip", 3 * kW, {kW, 0, 2 * kW, kH}},
      {"stretched", kW, {1, 1, kW / 2 + 1, kH / 2 + 1}},
      {"animated strip", 3 * kW, {0, 0, kW, kH}, 3},
  };
  for (const Copy& copy : copies)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(copy.name) + ": " + c.name);
      Display display(32, kW, kH);
      test_support::ComApartment com;
      IImagingFactory* factory = nullptr;
      ASSERT_EQ(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                                 reinterpret_cast<void**>(&factory)),
                S_OK);
      Scene scene{};
      ASSERT_EQ(factory->CreateImageFromFile(picture().c_str(), &scene.image), S_OK);
      scene.bitmap = SHLoadImageFile(picture().c_str());
      ASSERT_NE(scene.bitmap, nullptr);
      const int w = copy.backgroundWidth;
      V pixels(w * kH);
      for (int i = 0; i < w * kH; ++i) pixels[i] = 0x030201u * (i + 1);
      scene.background = display.offscreen(w, kH, pixels);
      scene.back = display.offscreen(kW, kH);
      scene.primary = display.primary();
      for (int frame = 0; frame < 5; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        RECT source = copy.source, to{0, 0, kW, kH};
        const LONG shift = frame % copy.frames * kW;
        source.left += shift;
        source.right += shift;
        ASSERT_EQ(scene.back->Blt(&to, scene.background, &source, 0, nullptr), DD_OK);
        // What a full copy gives, on a surface the copy does not cover (so
        // the background keeps the back buffer as the one it was last
        // copied to whole, and nothing is read from the background).
        IDirectDrawSurface* fresh = display.offscreen(kW + 1, kH + 1);
        ASSERT_EQ(fresh->Blt(&to, scene.background, &source, 0, nullptr), DD_OK);
        V full = readThroughDC(fresh);
        ASSERT_EQ(readThroughDC(scene.back), full);
        if (frame == 2) c.draw(scene);
        ASSERT_EQ(scene.primary->Blt(nullptr, scene.back, nullptr, 0, nullptr), DD_OK);
        ASSERT_EQ(readThroughDC(scene.primary), readThroughDC(scene.back));
      }
      DeleteObject(scene.bitmap);
      scene.image->Release();
      factory->Release();
    }
}

TEST(FrameRows, AWholeCopyFromAWiderOrTallerSurfaceAtAnotherOffsetMovesEveryRow) {
  // A background wider or taller than the back buffer, copied whole (the
  // destination rectangle reaching past the back buffer's edges) at another
  // offset each frame, as a scrolling background is.
  struct Case {
    int extraWidth, extraHeight;
    std::vector<POINT> offsets;
  };
  const Case cases[] = {
      {2, 0, {{0, 0}, {-1, 0}, {-2, 0}, {-2, 0}, {0, 0}}},
      {0, 3, {{0, 0}, {0, -1}, {0, -3}, {0, -3}, {0, 0}}},
      {2, 3, {{0, 0}, {-2, -3}, {-1, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    const int w = kW + c.extraWidth, h = kH + c.extraHeight;
    Display display(32, kW, kH);
    V pixels(w * h);  // every pixel of its own
    for (int i = 0; i < w * h; ++i) pixels[i] = 0x030201u * (i + 1);
    IDirectDrawSurface* background = display.offscreen(w, h, pixels);
    IDirectDrawSurface* back = display.offscreen(kW, kH);
    for (const POINT& at : c.offsets) {
      SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + " at " + std::to_string(at.x) + ", " +
                   std::to_string(at.y));
      RECT to{at.x, at.y, at.x + w, at.y + h};
      ASSERT_EQ(back->Blt(&to, background, nullptr, 0, nullptr), DD_OK);
      // What a full copy gives, on a surface the copy does not cover (so the
      // background keeps the back buffer as the one it was last copied to whole).
      IDirectDrawSurface* fresh = display.offscreen(w + 1, h + 1);
      ASSERT_EQ(fresh->Blt(&to, background, nullptr, 0, nullptr), DD_OK);
      EXPECT_EQ(readThroughDC(back), readThroughDC(fresh));
    }
  }
}
