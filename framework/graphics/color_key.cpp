// A surface's own pixel value for a colour, found through GDI and a lock of
// the surface, and the source colour key made from it.
#include <cstring>

#include <device/gdi.h>

#include "graphics/display_state.h"

namespace {

constexpr DWORD kUnknownPixel = 0xFFFFFFFF;
// The device reports a surface still drawing only for a moment; a lock that
// keeps saying so is given up rather than waited for without end.
constexpr int kLockAttempts = 64;

HRESULT lockWhole(IDirectDrawSurface* surface, DDSURFACEDESC& description) {
  HRESULT result = DDERR_WASSTILLDRAWING;
  for (int attempt = 0; attempt < kLockAttempts && result == DDERR_WASSTILLDRAWING; ++attempt) {
    description = zeroedDescription();
    result = surface->Lock(nullptr, &description, 0, nullptr);
  }
  return result;
}

// The top-left pixel's raw value: the first 32-bit word, cut to the low
// dwRGBBitCount bits when there are fewer. Only the pixel's own bytes are
// read, so a 16-bit surface one pixel wide is not read past its end.
DWORD topLeftValue(const DDSURFACEDESC& description) {
  if (!description.lpSurface) return kUnknownPixel;
  DWORD bits = description.ddpfPixelFormat.dwRGBBitCount;
  DWORD value = 0;
  std::memcpy(&value, description.lpSurface, bits >= 32 ? sizeof value : (bits + 7) / 8);
  if (bits < 32) value &= (DWORD{1} << bits) - 1;
  return value;
}

void writePixel(IDirectDrawSurface* surface, COLORREF color) {
  HDC dc = nullptr;
  if (surface->GetDC(&dc) != DD_OK) return;
  SetPixel(dc, 0, 0, color);
  surface->ReleaseDC(dc);
}

}  // namespace

DWORD surfacePixelValue(IDirectDrawSurface* surface, COLORREF color) {
  if (color == CLR_INVALID || !surface) return kUnknownPixel;
  HDC dc = nullptr;
  if (surface->GetDC(&dc) != DD_OK) return kUnknownPixel;
  COLORREF kept = GetPixel(dc, 0, 0);
  SetPixel(dc, 0, 0, color);
  surface->ReleaseDC(dc);

  DWORD value = kUnknownPixel;
  DDSURFACEDESC description;
  if (lockWhole(surface, description) == DD_OK) {
    value = topLeftValue(description);
    surface->Unlock(nullptr);
  }
  writePixel(surface, kept);
  return value;
}

HRESULT setSourceColorKey(IDirectDrawSurface* surface, COLORREF color) {
  if (!surface) return DDERR_INVALIDOBJECT;
  DWORD value = surfacePixelValue(surface, color);
  DDCOLORKEY key = {value, value};
  return surface->SetColorKey(DDCKEY_SRCBLT, &key);
}
