// Kept stretches against what changes a source without touching its pixels
// the usual way: its key, a copy onto itself, a picture, and a new surface
// in the memory of a released one.
#include <string>

#include <device/com.h>
#include <device/imaging.h>

#include "ddraw/stretch_cache.h"
#include "graphics_support.h"
#include "support/com_apartment.h"

using namespace graphics_test;

namespace {

using V = std::vector<uint32_t>;

constexpr int kSourceW = 8, kSourceH = 2;
const V kPixels{1, 0, 3, 4, 5, 6, 0, 8, 9, 10, 0, 12, 13, 14, 15, 0};

// The keyed, narrowing stretch of `source` onto `dest` filled with 9.
V stretch(IDirectDrawSurface* dest, IDirectDrawSurface* source) {
  DDBLTFX fx = fillWith(9);
  EXPECT_EQ(dest->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  RECT to{1, 0, 6, 5};
  EXPECT_EQ(dest->Blt(&to, source, nullptr, DDBLT_KEYSRC, nullptr), DD_OK);
  return rawPixels(dest);
}

// The same stretch from a surface no blit has seen, with the same key.
V fresh(Display& display, IDirectDrawSurface* source, uint32_t key) {
  IDirectDrawSurface* copy = display.offscreen(kSourceW, kSourceH);
  EXPECT_EQ(copy->Blt(nullptr, source, nullptr, 0, nullptr), DD_OK);
  setKey(copy, key);
  return stretch(display.offscreen(7, 5), copy);
}

// A source of the test's own, which a case may release.
IDirectDrawSurface* ownSource(Display& display, const V& pixels) {
  DDSURFACEDESC d = description();
  d.dwFlags = DDSD_WIDTH | DDSD_HEIGHT;
  d.dwWidth = kSourceW, d.dwHeight = kSourceH;
  IDirectDrawSurface* s = nullptr;
  EXPECT_EQ(display.object()->CreateSurface(&d, &s, nullptr), DD_OK);
  setRawPixels(s, pixels);
  setKey(s, 0);
  return s;
}

}  // namespace

TEST(KeptStretch, ASourceChangedAnyOtherWayIsStretchedAnew) {
  struct Case {
    const char* name;
    // Changes the source (or replaces it) and gives the key it now has.
    uint32_t (*change)(Display&, IDirectDrawSurface*&);
  };
  const Case cases[] = {
      {"another key",
       [](Display&, IDirectDrawSurface*& s) {
         setKey(s, 5);
         return uint32_t{5};
       }},
      {"copied onto itself",
       [](Display&, IDirectDrawSurface*& s) {
         RECT from{0, 0, 7, 2}, to{1, 0, 8, 2};
         EXPECT_EQ(s->Blt(&to, s, &from, 0, nullptr), DD_OK);
         return uint32_t{0};
       }},
      {"keyed copy onto it",
       [](Display& d, IDirectDrawSurface*& s) {
         IDirectDrawSurface* other = d.offscreen(2, 1, {0x777, 3});
         setKey(other, 3);
         EXPECT_EQ(s->Blt(nullptr, other, nullptr, DDBLT_KEYSRC, nullptr), DD_OK);
         return uint32_t{0};
       }},
      {"picture drawn into it",
       [](Display&, IDirectDrawSurface*& s) {
         test_support::ComApartment com;
         IImagingFactory* factory = nullptr;
         EXPECT_EQ(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                                    reinterpret_cast<void**>(&factory)),
                   S_OK);
         const std::string path = std::string(BEATWICK_FIXTURES) + "/images/pattern24.bmp";
         IImage* image = nullptr;
         EXPECT_EQ(factory->CreateImageFromFile(std::wstring(path.begin(), path.end()).c_str(), &image),
                   S_OK);
         HDC dc = nullptr;
         EXPECT_EQ(s->GetDC(&dc), DD_OK);
         RECT at{2, 0, 6, 2};
         EXPECT_EQ(image->Draw(dc, &at, nullptr), S_OK);
         s->ReleaseDC(dc);
         image->Release();
         factory->Release();
         return uint32_t{0};
       }},
      {"released, and a new one made in its place",
       [](Display& d, IDirectDrawSurface*& s) {
         s->Release();  // the allocator most likely hands out the same memory
         s = ownSource(d, V(kPixels.rbegin(), kPixels.rend()));
         return uint32_t{0};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Display display;
    IDirectDrawSurface* source = ownSource(display, kPixels);
    IDirectDrawSurface* dest = display.offscreen(7, 5);
    for (int i = 0; i < 3; ++i) stretch(dest, source);  // kept from the second on
    const uint32_t key = c.change(display, source);
    EXPECT_EQ(stretch(dest, source), fresh(display, source, key));
    source->Release();
  }
}

// A picture dropped for room is made again, never found through the slot
// that remembered it; the pictures that stay are still found.
TEST(KeptStretch, APictureDroppedForRoomIsMadeAgain) {
  using Found = device::gfx::StretchCache::Found;
  const auto key = [](uint64_t stamp) { return device::gfx::StretchKey{stamp, 0, 0, 8, 8, 5, 5, 16}; };
  device::gfx::StretchCache cache(100, 100);  // room for two pictures of 50 bytes
  device::PixelView view;
  const auto keep = [&](uint64_t stamp) {
    EXPECT_EQ(cache.find(key(stamp), view), Found::Never) << "first use";
    EXPECT_EQ(cache.find(key(stamp), view), Found::Make);
    EXPECT_EQ(cache.find(key(stamp), view), Found::Kept);
  };
  keep(1);
  keep(2);
  EXPECT_EQ(cache.find(key(1), view), Found::Kept);  // 2 is now the older
  keep(3);
  EXPECT_EQ(cache.bytes(), 100u);
  EXPECT_EQ(cache.find(key(2), view), Found::Never);
  EXPECT_EQ(cache.find(key(2), view), Found::Make);
  EXPECT_EQ(cache.find(key(3), view), Found::Kept);
  EXPECT_EQ(cache.find(key(1), view), Found::Never) << "dropped to make room for 2";
}

// A picture's last use survives another picture taking its slot: the one
// dropped for room is the least recently used all the same.
TEST(KeptStretch, APictureUsedLastIsKeptWhenAnotherTakesItsSlot) {
  using device::gfx::StretchCache;
  const auto key = [](uint64_t stamp) { return device::gfx::StretchKey{stamp, 0, 0, 8, 8, 5, 5, 16}; };
  uint64_t sharing = 3;
  while (StretchCache::recentSlot(key(sharing)) != StretchCache::recentSlot(key(1))) ++sharing;
  StretchCache cache(150, 100);  // room for three pictures of 50 bytes
  device::PixelView view;
  const auto keep = [&](uint64_t stamp) {
    for (StretchCache::Found found : {StretchCache::Found::Never, StretchCache::Found::Make})
      EXPECT_EQ(cache.find(key(stamp), view), found);
  };
  keep(1);
  keep(2);
  EXPECT_EQ(cache.find(key(1), view), StretchCache::Found::Kept);  // 2 is now the older
  keep(sharing);                                                   // in the slot of 1
  keep(sharing + 1);
  EXPECT_EQ(cache.find(key(1), view), StretchCache::Found::Kept);
  EXPECT_EQ(cache.find(key(2), view), StretchCache::Found::Never) << "dropped to make room";
}
