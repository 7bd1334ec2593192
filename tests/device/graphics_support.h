// What the graphics tests share: a headless device with a DirectDraw object,
// small surfaces, and raw pixel access through Lock.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <device/ddraw.h>
#include <device/gdi.h>
#include <device/testing.h>

namespace graphics_test {

// DirectDraw requires dwSize to be filled in before a call. The rest is zero, so callers add just
// the flags and fields they mean.
inline DDSURFACEDESC description() {
  DDSURFACEDESC d{};
  d.dwSize = sizeof d;
  return d;
}

// Reads or writes raw pixels of a surface, row by row.
inline std::vector<uint32_t> rawPixels(IDirectDrawSurface* s) {
  // Values come back in the surface's own pixel format, not as COLORREFs.
  DDSURFACEDESC d = description();
  EXPECT_EQ(s->Lock(nullptr, &d, 0, nullptr), DD_OK);
  std::vector<uint32_t> out;
  const int bytes = d.ddpfPixelFormat.dwRGBBitCount / 8;
  for (DWORD y = 0; y < d.dwHeight; ++y) {
    for (DWORD x = 0; x < d.dwWidth; ++x) {
      uint32_t v = 0;
      // Rows are lPitch bytes apart, which can exceed width times pixel size. At 16 bits, pixel
      // (3, 1) lies at lPitch + 6. The copy fills the low bytes of `v`, and the upper ones stay
      // zero.
      std::memcpy(&v, static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * bytes, bytes);
      out.push_back(v);
    }
  }
  s->Unlock(nullptr);
  return out;
}

// Takes exactly width times height values in row order, and stores the low bytes of each. On a
// surface 4 wide, value 9 goes to row 2, column 1.
inline void setRawPixels(IDirectDrawSurface* s, const std::vector<uint32_t>& values) {
  DDSURFACEDESC d = description();
  ASSERT_EQ(s->Lock(nullptr, &d, 0, nullptr), DD_OK);
  const int bytes = d.ddpfPixelFormat.dwRGBBitCount / 8;
  ASSERT_EQ(values.size(), static_cast<size_t>(d.dwWidth) * d.dwHeight);
  for (size_t i = 0; i < values.size(); ++i)
    std::memcpy(static_cast<uint8_t*>(d.lpSurface) + (i / d.dwWidth) * d.lPitch + (i % d.dwWidth) * bytes,
                &values[i], bytes);
  s->Unlock(nullptr);
}

// A headless device of a depth, with a DirectDraw object ready for surfaces.
class Display {
 public:
  // The session is a member declared first, so the device exists before DirectDraw is created and
  // goes away after the destructor body has released everything.
  explicit Display(int depth = 16, int width = 480, int height = 800)
      : session_(device::testing::Session::headlessOptions(width, height, depth)) {
    EXPECT_EQ(DirectDrawCreate(nullptr, &dd_, nullptr), DD_OK);
    EXPECT_EQ(dd_->SetCooperativeLevel(nullptr, 0), DD_OK);
  }
  ~Display() {
    // Surfaces are released before the DirectDraw object that made them.
    for (IDirectDrawSurface* s : surfaces_) s->Release();
    dd_->Release();
  }
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  IDirectDraw* object() { return dd_; }

  // The display keeps the reference and releases it at the end, so callers must not release the
  // surface. One that has to be released earlier is made through object() instead.
  IDirectDrawSurface* offscreen(int width, int height) {
    DDSURFACEDESC d = description();
    d.dwFlags = DDSD_WIDTH | DDSD_HEIGHT;
    d.dwWidth = width;
    d.dwHeight = height;
    IDirectDrawSurface* s = nullptr;
    EXPECT_EQ(dd_->CreateSurface(&d, &s, nullptr), DD_OK);
    surfaces_.push_back(s);
    return s;
  }

  IDirectDrawSurface* offscreen(int width, int height, const std::vector<uint32_t>& pixels) {
    IDirectDrawSurface* s = offscreen(width, height);
    setRawPixels(s, pixels);
    return s;
  }

  // No width or height is given, because a primary surface takes its size from the display mode.
  IDirectDrawSurface* primary() {
    DDSURFACEDESC d = description();
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface* s = nullptr;
    EXPECT_EQ(dd_->CreateSurface(&d, &s, nullptr), DD_OK);
    surfaces_.push_back(s);
    return s;
  }

 private:
  device::testing::Session session_;
  IDirectDraw* dd_ = nullptr;
  std::vector<IDirectDrawSurface*> surfaces_;
};

inline void setKey(IDirectDrawSurface* s, uint32_t value) {
  // Low and high ends are equal, so the key matches a single raw pixel value.
  DDCOLORKEY key{value, value};
  ASSERT_EQ(s->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
}

// For a DDBLT_COLORFILL blit; the value is a raw pixel in the destination's format.
inline DDBLTFX fillWith(uint32_t value) {
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.dwFillColor = value;
  return fx;
}

}  // namespace graphics_test
