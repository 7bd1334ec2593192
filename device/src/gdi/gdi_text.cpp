// GDI text: the context's text settings, and ExtTextOutW, which blends the
// anti-aliased coverage of the string in the text colour into the target.
#include <algorithm>
#include <string>

#include <device/gdi.h>

#include "core/api_call.h"
#include "core/utf8.h"
#include "ddraw/pixel_format.h"
#include "ddraw/row_kernels.h"
#include "gdi/gdi_objects.h"

using namespace device;
using namespace device::gdi;

namespace {

constexpr COLORREF kBackground = 0x00FFFFFF;  // the background box of OPAQUE mode
constexpr UINT kHorizontal = 6;               // TA_LEFT 0, right 2, TA_CENTER 6
constexpr UINT kRight = 2;

// At most `count` characters, stopping early at a terminator. ASCII, what
// a program mostly draws, is its own UTF-8 and is copied as it is.
std::string textOf(LPCWSTR text, UINT count) {
  if (!text) return {};
  size_t n = 0;
  bool ascii = true;
  for (; n < count && text[n]; ++n) ascii = ascii && static_cast<uint32_t>(text[n]) < 0x80;
  if (!ascii) return utf8(std::wstring_view(text, n));
  std::string out(n, '\0');
  std::transform(text, text + n, out.begin(), [](wchar_t c) { return static_cast<char>(c); });
  return out;
}

// A 16-bit row span widened over uncovered columns of [x0, x1) to whole
// steps of the blend kernels, when they fit: a 16-bit blend leaves uncovered
// pixels exactly as they are. (A 32-bit one clears their unused top byte, so
// its spans stay as they were.)
void widenToSteps(int64_t& begin, int64_t& end, int64_t x0, int64_t x1) {
  constexpr int64_t step = text::kMaskColumns;
  const int64_t wanted = (end - begin + step - 1) / step * step;
  if (wanted > x1 - x0) return;
  end = std::min(x1, begin + wanted);
  begin = end - wanted;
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
    int64_t begin = std::max(x0, left + c.runs[first].begin), end = std::min(x1, left + c.runs[last - 1].end);
    if (begin >= end) continue;
    if constexpr (sizeof(Pixel) == 2) widenToSteps(begin, end, x0, x1);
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
  if (area.left < area.right && area.top < area.bottom) {
    drawCoverage(view, area, left, y, *c, *d);
    wrote(*d, std::max<int64_t>(y, area.top), std::min<int64_t>(int64_t{y} + c->height, area.bottom));
  }
  return TRUE;
}

int setBkMode(HDC dc, int mode) {
  DeviceDC* d = asDC(dc);
  if (!d || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int previous = d->bkMode;
  d->bkMode = mode;
  return previous;
}

COLORREF setTextColor(HDC dc, COLORREF color) {
  DeviceDC* d = asDC(dc);
  if (!d) return CLR_INVALID;
  COLORREF previous = d->textColor;
  d->textColor = color & 0x00FFFFFF;
  return previous;
}

UINT setTextAlign(HDC dc, UINT align) {
  DeviceDC* d = asDC(dc);
  if (!d) return 0xFFFFFFFF;  // the failure value of the platform
  UINT previous = d->textAlign;
  d->textAlign = align;
  return previous;
}

BOOL textExtent(HDC dc, LPCWSTR text, int count, SIZE* size) {
  DeviceDC* d = asDC(dc);
  int advance = 0, height = 0;
  if (!d || !size || count < 0 ||
      !text::measure(d->font ? d->font->request : defaultFont()->request,
                     textOf(text, static_cast<UINT>(count)), advance, height))
    return FALSE;
  *size = SIZE{advance, height};
  return TRUE;
}

}  // namespace

int SetBkMode(HDC dc, int mode) {
  return api::call(
      "SetBkMode", decimal, [&] { return setBkMode(dc, mode); }, [&] { return args(traceName(dc), mode); });
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  return api::call(
      "SetTextColor", hex, [&] { return setTextColor(dc, color); },
      [&] { return args(traceName(dc), hex(color)); });
}

UINT SetTextAlign(HDC dc, UINT align) {
  return api::call(
      "SetTextAlign", hex, [&] { return setTextAlign(dc, align); },
      [&] { return args(traceName(dc), hex(align)); });
}

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const INT* spacing) {
  std::string utf8Text = textOf(text, count);
  return api::call(
      "ExtTextOutW", boolText, [&] { return drawText(dc, x, y, options, rect, utf8Text, spacing); },
      [&] { return args(traceName(dc), x, y, hex(options), rectText(rect), quoted(utf8Text), count); });
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size) {
  return api::call(
      "GetTextExtentPoint32W", boolText, [&] { return textExtent(dc, text, count, size); },
      [&] { return args(traceName(dc), count); });
}
