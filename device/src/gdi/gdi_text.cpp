// GDI text: the context's text settings, and ExtTextOutW, which blends the
// anti-aliased coverage of the string in the text colour into the target.
#include <algorithm>
#include <string>

#include <device/gdi.h>

#include "core/trace.h"
#include "ddraw/pixel_format.h"
#include "ddraw/row_kernels.h"
#include "gdi/gdi_objects.h"

using namespace device;
using namespace device::gdi;

namespace {

constexpr COLORREF kBackground = 0x00FFFFFF;  // the background box of OPAQUE mode
constexpr UINT kHorizontal = 6;               // TA_LEFT 0, right 2, TA_CENTER 6
constexpr UINT kRight = 2;

// At most `count` characters, stopping early at a terminator.
std::string textOf(LPCWSTR text, UINT count) {
  if (!text) return {};
  std::wstring part;
  for (UINT i = 0; i < count && text[i]; ++i) part += text[i];
  return utf8(part.c_str());
}

// Glyph coverage into the rows x0..x1, y0..y1 of the view (already
// clipped): each row from its first covered pixel to its last, in one go,
// since the blend leaves uncovered pixels exactly as they are.
template <typename Pixel>
void blendRows(const PixelView& view, const text::Coverage& c, int64_t left, int64_t top, int64_t x0,
               int64_t x1, int64_t y0, int64_t y1, uint32_t fg) {
  const gfx::RowKernels& k = gfx::rowKernels();
  for (int64_t y = y0; y < y1; ++y) {
    const size_t cy = static_cast<size_t>(y - top);
    const uint32_t first = c.rowRuns[cy], last = c.rowRuns[cy + 1];
    if (first == last) continue;
    const int64_t begin = std::max(x0, left + c.runs[first].begin),
                  end = std::min(x1, left + c.runs[last - 1].end);
    if (begin >= end) continue;
    const uint8_t* coverage = c.alpha.data() + cy * c.width + (begin - left);
    auto* row = reinterpret_cast<Pixel*>(gfx::pixelAddress(view, 0, static_cast<int>(y))) + begin;
    const int n = static_cast<int>(end - begin);
    if constexpr (sizeof(Pixel) == 4)
      k.blendCoverage32(row, coverage, n, fg);
    else
      k.blendCoverage16(row, coverage, n, static_cast<uint16_t>(fg));
  }
}

// The drawable area: the view, cut to the rectangle when clipping.
RECT drawableArea(const PixelView& view, UINT options, const RECT* rect) {
  RECT area{0, 0, view.width, view.height};
  if ((options & ETO_CLIPPED) && rect) {
    area.left = std::max(area.left, rect->left);
    area.top = std::max(area.top, rect->top);
    area.right = std::min(area.right, rect->right);
    area.bottom = std::min(area.bottom, rect->bottom);
  }
  return area;
}

void drawCoverage(const PixelView& view, const RECT& area, int64_t left, int64_t top, const text::Coverage& c,
                  const DeviceDC& dc) {
  const int bpp = view.bitsPerPixel;
  if (dc.bkMode == OPAQUE) {
    uint32_t bg = gfx::colorToPixel(kBackground, bpp);
    for (int64_t y = std::max<int64_t>(top, area.top); y < std::min<int64_t>(top + c.height, area.bottom);
         ++y)
      for (int64_t x = std::max<int64_t>(left, area.left);
           x < std::min<int64_t>(left + c.advance, area.right); ++x)
        gfx::writePixel(view, static_cast<int>(x), static_cast<int>(y), bg);
  }
  const uint32_t fg = gfx::colorToPixel(dc.textColor, bpp);
  const int64_t y0 = std::max<int64_t>(top, area.top), y1 = std::min<int64_t>(top + c.height, area.bottom);
  const int64_t x0 = std::max<int64_t>(left, area.left), x1 = std::min<int64_t>(left + c.width, area.right);
  if (bpp == 32)
    blendRows<uint32_t>(view, c, left, top, x0, x1, y0, y1, fg);
  else
    blendRows<uint16_t>(view, c, left, top, x0, x1, y0, y1, fg);
}

BOOL drawText(HDC dc, int x, int y, UINT options, const RECT* rect, const std::string& utf8Text,
              const INT* spacing) {
  DeviceDC* d = asDC(dc);
  if (!d || spacing) return FALSE;
  PixelView view = target(*d);
  if (!view.pixels) return FALSE;
  const text::Coverage* c = text::render(d->font ? d->font->request : defaultFont()->request, utf8Text);
  if (!c) return FALSE;
  int64_t left = x;
  UINT horizontal = d->textAlign & kHorizontal;
  if (horizontal == TA_CENTER) left -= c->advance / 2;
  if (horizontal == kRight) left -= c->advance;
  RECT area = drawableArea(view, options, rect);
  if (area.left < area.right && area.top < area.bottom) drawCoverage(view, area, left, y, *c, *d);
  return TRUE;
}

}  // namespace

int SetBkMode(HDC dc, int mode) {
  int previous = 0;
  DeviceDC* d = asDC(dc);
  if (d && (mode == TRANSPARENT || mode == OPAQUE) && !fault("SetBkMode")) {
    previous = d->bkMode;
    d->bkMode = mode;
  }
  if (tracing())
    traceCall("SetBkMode", traceName(dc) + ", " + std::to_string(mode), std::to_string(previous));
  return previous;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  COLORREF previous = CLR_INVALID;
  DeviceDC* d = asDC(dc);
  if (d && !fault("SetTextColor")) {
    previous = d->textColor;
    d->textColor = color & 0x00FFFFFF;
  }
  if (tracing()) traceCall("SetTextColor", traceName(dc) + ", " + hex(color), hex(previous));
  return previous;
}

UINT SetTextAlign(HDC dc, UINT align) {
  UINT previous = 0xFFFFFFFF;  // the failure value of the platform
  DeviceDC* d = asDC(dc);
  if (d && !fault("SetTextAlign")) {
    previous = d->textAlign;
    d->textAlign = align;
  }
  if (tracing()) traceCall("SetTextAlign", traceName(dc) + ", " + hex(align), hex(previous));
  return previous;
}

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const INT* spacing) {
  std::string utf8Text = textOf(text, count);
  BOOL ok;
  if (auto f = fault("ExtTextOutW"))
    ok = static_cast<BOOL>(*f);
  else
    ok = drawText(dc, x, y, options, rect, utf8Text, spacing);
  if (tracing()) {
    std::string r = rect ? "{" + std::to_string(rect->left) + "," + std::to_string(rect->top) + "," +
                               std::to_string(rect->right) + "," + std::to_string(rect->bottom) + "}"
                         : std::string("NULL");
    traceCall("ExtTextOutW",
              traceName(dc) + ", " + std::to_string(x) + ", " + std::to_string(y) + ", " + hex(options) +
                  ", " + r + ", " + quoted(utf8Text) + ", " + std::to_string(count),
              boolText(ok));
  }
  return ok;
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size) {
  DeviceDC* d = asDC(dc);
  BOOL ok = FALSE;
  int advance = 0, height = 0;
  if (d && size && count >= 0 && !fault("GetTextExtentPoint32W") &&
      text::measure(d->font ? d->font->request : defaultFont()->request,
                    textOf(text, static_cast<UINT>(count)), advance, height)) {
    *size = SIZE{advance, height};
    ok = TRUE;
  }
  if (tracing())
    traceCall("GetTextExtentPoint32W", traceName(dc) + ", " + std::to_string(count), boolText(ok));
  return ok;
}
