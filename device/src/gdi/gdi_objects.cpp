// GDI object lifetime: memory contexts, bitmaps, fonts and stock objects,
// selection into contexts, and the checks that keep stale handles harmless.
#include "gdi/gdi_objects.h"

#include <new>
#include <unordered_map>
#include <unordered_set>

#include <device/graphics_testing.h>
#include <device/options.h>

#include "core/trace.h"
#include "ddraw/pixel_format.h"

namespace device::gdi {
namespace {

constexpr int kMaxSide = 16384;

struct Registry {
  std::unordered_set<const DeviceGdiObject*> objects;
  std::unordered_set<const DeviceDC*> dcs;
  std::unordered_map<const void*, int> ids;
  int nextId = 1;
  int counted = 0;  // live objects that are not stock
};

Registry& registry() {
  static Registry instance;
  return instance;
}

template <typename T>
T* enlist(T* object) {
  Registry& r = registry();
  object->id = r.nextId++;
  r.objects.insert(object);
  if (!object->stock) ++r.counted;
  return object;
}

void delist(DeviceGdiObject* object) {
  Registry& r = registry();
  if (r.objects.erase(object) && !object->stock) --r.counted;
}

int displayDepth() {
  return device::options().depth == 32 ? 32 : 16;
}

int screenWidth() {
  return device::options().screenWidth;
}

DeviceDC* newDC() {
  auto* dc = new (std::nothrow) DeviceDC;
  if (!dc) return nullptr;
  dc->id = registry().nextId++;
  dc->font = defaultFont();
  ++dc->font->selections;
  registry().dcs.insert(dc);
  return dc;
}

void freeDC(DeviceDC* dc) {
  registry().dcs.erase(dc);
  if (dc->bitmap) dc->bitmap->selectedInto = nullptr;
  if (dc->font) --dc->font->selections;
  if (dc->initial) delist(dc->initial.get());
  delete dc;
}

HGDIOBJ selectBitmap(DeviceDC& dc, Bitmap& bitmap) {
  if (!dc.memory) return nullptr;
  if (bitmap.selectedInto && bitmap.selectedInto != &dc) return nullptr;
  Bitmap* previous = dc.bitmap;
  if (previous) previous->selectedInto = nullptr;
  dc.bitmap = &bitmap;
  bitmap.selectedInto = &dc;
  return previous;
}

HGDIOBJ selectFont(DeviceDC& dc, Font& font) {
  Font* previous = dc.font;
  if (previous) --previous->selections;
  dc.font = &font;
  ++font.selections;
  return previous;
}

std::string traceResult(const void* handle) {
  return traceName(handle);
}

}  // namespace

Bitmap::Bitmap(int w, int h, int bpp)
    : DeviceGdiObject(Kind::Bitmap), width(w), height(h), bitsPerPixel(bpp), pitch(pitchFor(w, bpp)) {
  pixels.assign(static_cast<size_t>(pitch) * h, 0);
}

Bitmap::Bitmap(int w, int h, int bpp, std::vector<uint8_t>&& rows)
    : DeviceGdiObject(Kind::Bitmap),
      width(w),
      height(h),
      bitsPerPixel(bpp),
      pitch(pitchFor(w, bpp)),
      pixels(std::move(rows)) {}

Bitmap* adoptPixels(int width, int height, int bitsPerPixel, std::vector<uint8_t>&& pixels) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
      (bitsPerPixel != 16 && bitsPerPixel != 32))
    return nullptr;
  if (pixels.size() != static_cast<size_t>(Bitmap::pitchFor(width, bitsPerPixel)) * height) return nullptr;
  auto* b = new (std::nothrow) Bitmap(width, height, bitsPerPixel, std::move(pixels));
  return b ? enlist(b) : nullptr;
}

Bitmap* createBitmap(int width, int height, int bitsPerPixel) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return nullptr;
  try {
    return enlist(new Bitmap(width, height, bitsPerPixel == 32 ? 32 : 16));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

Bitmap* asBitmap(HGDIOBJ object) {
  if (!object || !registry().objects.count(object) || object->kind != DeviceGdiObject::Kind::Bitmap)
    return nullptr;
  return static_cast<Bitmap*>(object);
}

Font* asFont(HGDIOBJ object) {
  if (!object || !registry().objects.count(object) || object->kind != DeviceGdiObject::Kind::Font)
    return nullptr;
  return static_cast<Font*>(object);
}

DeviceDC* asDC(HDC dc) {
  return dc && registry().dcs.count(dc) ? dc : nullptr;
}

HDC createSurfaceDC(const PixelView& pixels) {
  DeviceDC* dc = newDC();
  if (!dc) return nullptr;
  dc->memory = false;
  dc->surface = pixels;
  return dc;
}

void destroySurfaceDC(HDC dc) {
  if (DeviceDC* d = asDC(dc); d && !d->memory) freeDC(d);
}

PixelView target(DeviceDC& dc) {
  if (!dc.memory) return dc.surface;
  return dc.bitmap ? dc.bitmap->view() : PixelView{};
}

Font* defaultFont() {
  static Font* font = [] {
    auto* f = new Font(text::defaultSpec(screenWidth()));
    f->stock = true;
    f->logFont.lfHeight = (f->request.emPixels * 13 + 5) / 11;
    f->logFont.lfWeight = FW_NORMAL;
    return enlist(f);
  }();
  // The screen's width is known once the device runs; the default follows it.
  text::FontSpec wanted = text::defaultSpec(screenWidth());
  if (!(font->request == wanted)) font->request = wanted;
  return font;
}

std::string traceName(const void* handle) {
  if (!handle) return "NULL";
  Registry& r = registry();
  if (auto* o = static_cast<const DeviceGdiObject*>(handle); r.objects.count(o)) return std::to_string(o->id);
  if (auto* d = static_cast<const DeviceDC*>(handle); r.dcs.count(d)) return std::to_string(d->id);
  return "?";
}

int liveObjects() {
  return registry().counted;
}
int liveDCs() {
  return static_cast<int>(registry().dcs.size());
}

}  // namespace device::gdi

using namespace device::gdi;
using device::fault;
using device::traceCall;
using device::tracing;

HGDIOBJ GetStockObject(int object) {
  static Brush* black = [] {
    auto* b = new Brush(0);
    b->stock = true;
    return enlist(b);
  }();
  HGDIOBJ result = object == BLACK_BRUSH && !fault("GetStockObject") ? black : nullptr;
  if (tracing()) traceCall("GetStockObject", std::to_string(object), traceResult(result));
  return result;
}

HDC CreateCompatibleDC(HDC dc) {
  std::string args = tracing() ? traceName(dc) : std::string();
  if (fault("CreateCompatibleDC")) {
    traceCall("CreateCompatibleDC", args, "NULL");
    return nullptr;
  }
  DeviceDC* created = nullptr;
  if (!dc || asDC(dc)) {
    created = newDC();
    Bitmap* initial = created ? createBitmap(1, 1, displayDepth()) : nullptr;
    if (created && initial) {
      initial->stock = true;
      --registry().counted;
      created->initial.reset(initial);
      selectBitmap(*created, *initial);
    } else if (created) {
      freeDC(created);
      created = nullptr;
    }
  }
  if (tracing()) traceCall("CreateCompatibleDC", args, traceResult(created));
  return created;
}

BOOL DeleteDC(HDC dc) {
  std::string args = tracing() ? traceName(dc) : std::string();
  BOOL ok = FALSE;
  if (auto f = fault("DeleteDC")) {
    ok = static_cast<BOOL>(*f);
  } else if (DeviceDC* d = asDC(dc); d && d->memory) {
    freeDC(d);
    ok = TRUE;
  }
  traceCall("DeleteDC", args, device::boolText(ok));
  return ok;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  std::string args = tracing() ? traceName(dc) + ", " + traceName(object) : std::string();
  HGDIOBJ previous = nullptr;
  DeviceDC* d = asDC(dc);
  if (fault("SelectObject")) {
    previous = nullptr;
  } else if (!d) {
    previous = nullptr;
  } else if (Bitmap* b = asBitmap(object)) {
    previous = selectBitmap(*d, *b);
  } else if (Font* f = asFont(object)) {
    previous = selectFont(*d, *f);
  }
  if (tracing()) traceCall("SelectObject", args, traceResult(previous));
  return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
  std::string args = tracing() ? traceName(object) : std::string();
  BOOL ok = FALSE;
  if (auto f = fault("DeleteObject")) {
    ok = static_cast<BOOL>(*f);
  } else if (object && registry().objects.count(object)) {
    Bitmap* b = asBitmap(object);
    Font* f = asFont(object);
    bool inUse = (b && b->selectedInto) || (f && f->selections > 0);
    if (object->stock) {
      ok = TRUE;
    } else if (!inUse) {
      delist(object);
      delete object;
      ok = TRUE;
    }
  }
  traceCall("DeleteObject", args, device::boolText(ok));
  return ok;
}

int GetObject(HGDIOBJ object, int size, void* record) {
  std::string args = tracing() ? traceName(object) + ", " + std::to_string(size) : std::string();
  int result = 0;
  if (auto f = fault("GetObject")) {
    result = static_cast<int>(*f);
  } else if (Bitmap* b = asBitmap(object)) {
    BITMAP info{0, b->width, b->height, b->pitch, 1, static_cast<WORD>(b->bitsPerPixel), nullptr};
    if (!record) {
      result = sizeof(BITMAP);
    } else if (size >= static_cast<int>(sizeof(BITMAP))) {
      *static_cast<BITMAP*>(record) = info;
      result = sizeof(BITMAP);
    }
  } else if (Font* font = asFont(object)) {
    if (!record) {
      result = sizeof(LOGFONTW);
    } else if (size >= static_cast<int>(sizeof(LOGFONTW))) {
      *static_cast<LOGFONTW*>(record) = font->logFont;
      result = sizeof(LOGFONTW);
    }
  }
  if (tracing()) traceCall("GetObject", args, std::to_string(result));
  return result;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  std::string args = tracing() ? traceName(dc) + ", " + std::to_string(width) + ", " + std::to_string(height)
                               : std::string();
  HBITMAP result = fault("CreateCompatibleBitmap") ? nullptr : createBitmap(width, height, displayDepth());
  if (tracing()) traceCall("CreateCompatibleBitmap", args, traceResult(result));
  return result;
}

HFONT CreateFontIndirectW(const LOGFONTW* font) {
  std::string args = font && tracing() ? "lfHeight=" + std::to_string(font->lfHeight) +
                                             ", lfWeight=" + std::to_string(font->lfWeight)
                                       : std::string("NULL");
  HFONT result = nullptr;
  if (font && !fault("CreateFontIndirectW")) {
    auto* f =
        new (std::nothrow) Font(device::text::specForHeight(font->lfHeight, font->lfWeight, screenWidth()));
    if (f) {
      f->logFont = *font;
      f->logFont.lfFaceName[LF_FACESIZE - 1] = 0;
      result = enlist(f);
    }
  }
  if (tracing()) traceCall("CreateFontIndirectW", args, traceResult(result));
  return result;
}

namespace device::testing {
int liveGdiObjects() {
  return gdi::liveObjects();
}
int liveDCs() {
  return gdi::liveDCs();
}
}  // namespace device::testing
