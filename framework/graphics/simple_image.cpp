// SimpleImage: a GDI bitmap from the shell's image loader, stretched whole
// onto any device context: keyed on magenta, opaque, or blended.
#include <device/gdi.h>
#include <device/shell_images.h>

#include <kelvara.h>

namespace {

constexpr COLORREF kTransparent = 0x00FF00FF;

enum class Copy { Keyed, Opaque, Blended };

BLENDFUNCTION constantAlpha(int alpha) {
  return BLENDFUNCTION{AC_SRC_OVER, 0, static_cast<BYTE>(alpha & 0xFF), 0};
}

// Selects the bitmap into a memory context for one copy of all of it into
// dc's rectangle x, y, w, h.
void copyWhole(HBITMAP bitmap, int width, int height, HDC dc, int x, int y, int w, int h, Copy copy,
               int alpha) {
  if (!bitmap) return;
  HDC memory = CreateCompatibleDC(dc);
  if (!memory) return;
  HGDIOBJ previous = SelectObject(memory, bitmap);
  switch (copy) {
    case Copy::Keyed:
      TransparentImage(dc, x, y, w, h, memory, 0, 0, width, height, kTransparent);
      break;
    case Copy::Opaque:
      StretchBlt(dc, x, y, w, h, memory, 0, 0, width, height, SRCCOPY);
      break;
    case Copy::Blended:
      AlphaBlend(dc, x, y, w, h, memory, 0, 0, width, height, constantAlpha(alpha));
      break;
  }
  SelectObject(memory, previous);
  DeleteDC(memory);
}

}  // namespace

SimpleImage::SimpleImage(const wchar_t* file) : bitmap(SHLoadImageFile(file)), width(0), height(0) {
  // Without a bitmap the record stays zero, and so does the size.
  BITMAP record = {};
  GetObject(bitmap, sizeof record, &record);
  width = record.bmWidth;
  height = record.bmHeight;
}

SimpleImage::~SimpleImage() {
  DeleteObject(bitmap);
}

void SimpleImage::Draw(HDC dc, int x, int y, int w, int h) {
  copyWhole(bitmap, width, height, dc, x, y, w, h, Copy::Keyed, 0);
}

void SimpleImage::ClipDraw(HDC dc, int x, int y, int w, int h) {
  Draw(dc, x, y, w, h);
}

void SimpleImage::StretchDraw(HDC dc, int x, int y, int w, int h) {
  copyWhole(bitmap, width, height, dc, x, y, w, h, Copy::Opaque, 0);
}

void SimpleImage::Blend(HDC dc, int x, int y, int w, int h, int alpha) {
  copyWhole(bitmap, width, height, dc, x, y, w, h, Copy::Blended, alpha);
}
