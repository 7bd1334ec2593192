// The GDI objects behind the handles: bitmaps, fonts, brushes and device
// contexts. Handles are checked against the live objects, so a stale or
// foreign handle is refused instead of followed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <device/gdi.h>

#include "backend/pixel_view.h"
#include "text/font_face.h"

struct DeviceGdiObject {
  enum class Kind { Bitmap, Font, Brush };
  explicit DeviceGdiObject(Kind k) : kind(k) {}
  virtual ~DeviceGdiObject() = default;
  const Kind kind;
  bool stock = false;  // never deleted
  int id = 0;          // names the object in the trace
};

namespace device::gdi {

struct Bitmap final : DeviceGdiObject {
  Bitmap(int width, int height, int bitsPerPixel);  // zero-filled
  Bitmap(int width, int height, int bitsPerPixel, std::vector<uint8_t>&& rows);
  static int pitchFor(int width, int bitsPerPixel) { return (width * (bitsPerPixel == 32 ? 4 : 2) + 3) & ~3; }
  PixelView view() { return PixelView{pixels.data(), width, height, pitch, bitsPerPixel}; }
  int width, height, bitsPerPixel, pitch;
  std::vector<uint8_t> pixels;
  DeviceDC* selectedInto = nullptr;
};

struct Font final : DeviceGdiObject {
  explicit Font(const text::FontSpec& s) : DeviceGdiObject(Kind::Font), request(s) {}
  text::FontSpec request;
  LOGFONTW logFont{};
  int selections = 0;  // contexts that have it selected
};

struct Brush final : DeviceGdiObject {
  explicit Brush(COLORREF c) : DeviceGdiObject(Kind::Brush), color(c) {}
  COLORREF color;
};

// A new bitmap, registered as live; null when the size is out of range
// (1 to 16384 each way) or there is no memory for it.
Bitmap* createBitmap(int width, int height, int bitsPerPixel);
// A new bitmap that takes over decoded rows of the bitmap pitch (the row
// bytes rounded up to 4); null when the sizes do not agree.
Bitmap* adoptPixels(int width, int height, int bitsPerPixel, std::vector<uint8_t>&& pixels);

// The live object behind a handle, or null.
Bitmap* asBitmap(HGDIOBJ object);
Font* asFont(HGDIOBJ object);
DeviceDC* asDC(HDC dc);

// A context that draws into a surface's pixels (DirectDraw GetDC); the view
// stays valid until destroySurfaceDC.
HDC createSurfaceDC(const PixelView& pixels);
void destroySurfaceDC(HDC dc);

// What a context draws into (an empty view when nothing can be drawn).
PixelView target(DeviceDC& dc);
// Drawing into a context wrote rows [top, bottom) of its target.
void wrote(DeviceDC& dc, int64_t top, int64_t bottom);
// The rows a surface's context wrote, [top, bottom), empty when none;
// false for a handle that is not a surface's context.
bool writtenRows(HDC dc, int& top, int& bottom);

// The default font of every context.
Font* defaultFont();

// How a handle appears in the trace: its number, or NULL.
std::string traceName(const void* handle);

int liveObjects();
int liveDCs();

}  // namespace device::gdi

struct DeviceDC {
  int id = 0;
  bool memory = true;                            // memory context, or a surface's
  device::PixelView surface;                     // surface contexts
  device::gdi::Bitmap* bitmap = nullptr;         // memory contexts: the selected bitmap
  std::unique_ptr<device::gdi::Bitmap> initial;  // memory contexts: the 1 × 1 bitmap
  device::gdi::Font* font = nullptr;
  COLORREF textColor = 0;
  int bkMode = OPAQUE;
  UINT textAlign = TA_LEFT | TA_TOP;
  int writtenTop = 0, writtenBottom = 0;  // surface contexts: the rows drawn into
};
