// GDI copies between contexts (StretchBlt, TransparentImage, AlphaBlend) and
// single pixels, on the shared blitter: the same rectangle checks, clipping
// and nearest-neighbour sampling as DirectDraw's Blt.
#include <device/gdi.h>

#include "core/api_call.h"
#include "ddraw/blit.h"
#include "ddraw/pixel_format.h"
#include "gdi/gdi_objects.h"

using namespace device;
using namespace device::gdi;

namespace {

enum class CopyKind { Opaque, Keyed, Blended };

struct CopyRequest {
  CopyKind kind = CopyKind::Opaque;
  COLORREF transparent = 0;
  uint8_t alpha = 255;
};

// A rectangle from a position and a size; false when the size is negative
// (mirroring is not offered) or an edge falls outside 32 bits.
bool makeRect(int x, int y, int w, int h, RECT& r) {
  int64_t right = static_cast<int64_t>(x) + w, bottom = static_cast<int64_t>(y) + h;
  if (w < 0 || h < 0 || right > INT32_MAX || bottom > INT32_MAX) return false;
  r = RECT{x, y, static_cast<LONG>(right), static_cast<LONG>(bottom)};
  return true;
}

BOOL stretchCopy(HDC dest, int x, int y, int w, int h, HDC source, int sx, int sy, int sw, int sh,
                 const CopyRequest& request) {
  DeviceDC* d = asDC(dest);
  DeviceDC* s = asDC(source);
  if (!d || !s) return FALSE;
  PixelView to = target(*d), from = target(*s);
  if (!to.pixels || !from.pixels) return FALSE;
  RECT destRect, sourceRect;
  if (!makeRect(x, y, w, h, destRect) || !makeRect(sx, sy, sw, sh, sourceRect)) return FALSE;
  gfx::BlitPlan plan;
  gfx::RectCheck check = gfx::planBlit(to, &destRect, from, &sourceRect, plan);
  if (check == gfx::RectCheck::Invalid) return FALSE;
  if (check == gfx::RectCheck::Outside) return TRUE;  // clipped away entirely
  if (request.kind == CopyKind::Blended) {
    gfx::BlendFactors factors;
    factors.alpha = request.alpha;
    gfx::blend(to, from, plan, factors);
  } else if (request.kind == CopyKind::Keyed) {
    uint32_t key = gfx::colorToPixel(request.transparent, from.bitsPerPixel);
    gfx::copy(to, from, plan, &key);
  } else {
    gfx::copy(to, from, plan, nullptr);
  }
  wrote(*d, plan.clipped.top, plan.clipped.bottom);
  return TRUE;
}

// The one trace shape of the three copies: both contexts with their
// rectangles, then what the copy adds (the raster operation, the key colour,
// the alpha).
BOOL tracedCopy(const char* name, const std::string& extra, HDC dest, int x, int y, int w, int h, HDC source,
                int sx, int sy, int sw, int sh, const CopyRequest& request) {
  return api::callDescribedFirst(
      name, boolText, [&] { return stretchCopy(dest, x, y, w, h, source, sx, sy, sw, sh, request); },
      [&] { return args(traceName(dest), x, y, w, h, traceName(source), sx, sy, sw, sh, extra); });
}

// A copy refused before it starts: its trace line names only why.
BOOL refused(const char* name, const std::string& why) {
  return api::record(name, FALSE, boolText, [&] { return why; });
}

COLORREF getPixel(HDC dc, int x, int y) {
  DeviceDC* d = asDC(dc);
  if (!d) return CLR_INVALID;
  PixelView view = target(*d);
  if (!gfx::contains(view, x, y)) return CLR_INVALID;
  return gfx::pixelToColor(gfx::readPixel(view, x, y), view.bitsPerPixel);
}

COLORREF setPixel(HDC dc, int x, int y, COLORREF color) {
  DeviceDC* d = asDC(dc);
  if (!d) return CLR_INVALID;
  PixelView view = target(*d);
  if (!gfx::contains(view, x, y)) return CLR_INVALID;
  uint32_t pixel = gfx::colorToPixel(color, view.bitsPerPixel);
  gfx::writePixel(view, x, y, pixel);
  wrote(*d, y, int64_t{y} + 1);
  return gfx::pixelToColor(pixel, view.bitsPerPixel);
}

}  // namespace

BOOL StretchBlt(HDC dest, int x, int y, int w, int h, HDC source, int sx, int sy, int sw, int sh, DWORD rop) {
  if (rop != SRCCOPY) return refused("StretchBlt", "rop=" + hex(rop));
  return tracedCopy("StretchBlt", hex(rop), dest, x, y, w, h, source, sx, sy, sw, sh, CopyRequest{});
}

BOOL TransparentImage(HDC dest, int x, int y, int w, int h, HDC source, int sx, int sy, int sw, int sh,
                      COLORREF transparent) {
  CopyRequest request{CopyKind::Keyed, transparent, 255};
  return tracedCopy("TransparentImage", hex(transparent), dest, x, y, w, h, source, sx, sy, sw, sh, request);
}

BOOL AlphaBlend(HDC dest, int x, int y, int w, int h, HDC source, int sx, int sy, int sw, int sh,
                BLENDFUNCTION blend) {
  CopyRequest request{CopyKind::Blended, 0, blend.SourceConstantAlpha};
  std::string extra = "SourceConstantAlpha=" + decimal(blend.SourceConstantAlpha);
  // Per-pixel alpha is not offered: the bitmaps hold no alpha channel.
  if (blend.BlendOp != AC_SRC_OVER || blend.AlphaFormat != 0) return refused("AlphaBlend", extra);
  return tracedCopy("AlphaBlend", extra, dest, x, y, w, h, source, sx, sy, sw, sh, request);
}

COLORREF GetPixel(HDC dc, int x, int y) {
  return api::call(
      "GetPixel", hex, [&] { return getPixel(dc, x, y); }, [&] { return args(traceName(dc), x, y); });
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
  return api::call(
      "SetPixel", hex, [&] { return setPixel(dc, x, y, color); },
      [&] { return args(traceName(dc), x, y, hex(color)); });
}
