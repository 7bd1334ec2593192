// GDI object lifetime: memory contexts, bitmaps, fonts and stock objects,
// selection into contexts, and the checks that keep stale handles harmless.
#include "gdi/gdi_objects.h"

#include <algorithm>
#include <array>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include <device/options.h>
#include <device/testing.h>

#include "core/api_call.h"
#include "ddraw/pixel_format.h"

namespace device::gdi {
namespace {

// Longest side of a bitmap in pixels, itself still allowed; at 32 bits a full square is 1 GiB of
// pixels.
constexpr int kMaxSide = 16384;

constexpr size_t kSpareDCs = 4;

// Handles are plain pointers, so a handle counts as live only while its address is in `objects` or
// `dcs`; it is looked up there before anything is read through it.
struct Registry {
  using DCs = std::unordered_set<const DeviceDC*>;
  // A context given back, kept with its entry of `dcs`: a program takes a
  // surface's context several times a frame, and the next one then costs no
  // allocation.
  struct SpareDC {
    std::unique_ptr<DeviceDC> dc;
    // The node taken out of `dcs`, whose key is still the address of `dc`; the two must stay
    // paired, or reuse would list the wrong address.
    DCs::node_type entry;
  };

  std::unordered_set<const DeviceGdiObject*> objects;
  DCs dcs;
  const DeviceDC* lastDC = nullptr;  // the live context last asked for
  std::array<SpareDC, kSpareDCs> spare;
  size_t spares = 0;
  std::unordered_map<const void*, int> ids;
  // Objects and contexts draw from one sequence, so a number in the trace names one thing; a
  // reused context gets a fresh one.
  int nextId = 1;
  int counted = 0;  // live objects that are not stock
};

Registry& registry() {
  static Registry instance;
  return instance;
}

// Makes an object a valid handle. `stock` must be set before this, or the object is counted as the
// program's own.
template <typename T>
T* enlist(T* object) {
  Registry& r = registry();
  object->id = r.nextId++;
  r.objects.insert(object);
  if (!object->stock) ++r.counted;
  return object;
}

// An object that is not listed changes nothing, so the count cannot drop twice. `stock` is read
// here, so the object must still exist.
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

// A spare context as new, listed again; null when there is none.
DeviceDC* reuseDC(Registry& r) {
  if (r.spares == 0) return nullptr;
  Registry::SpareDC& spare = r.spare[--r.spares];
  // Ownership passes from the spare slot to the caller; the slot's emptied entry is filled again
  // by a later freeDC.
  DeviceDC* dc = spare.dc.release();
  *dc = DeviceDC{};
  r.dcs.insert(std::move(spare.entry));
  return dc;
}

// A listed context with the default font selected and counted, but no bitmap; the caller turns it
// into a memory or a surface context.
DeviceDC* newDC() {
  Registry& r = registry();
  DeviceDC* dc = reuseDC(r);
  if (!dc) {
    dc = new (std::nothrow) DeviceDC;
    if (!dc) return nullptr;
    r.dcs.insert(dc);
  }
  dc->id = r.nextId++;
  dc->font = defaultFont();
  ++dc->font->selections;
  return dc;
}

// Undoes every link to the context before it is kept as a spare or deleted. The caller passes a
// live context, which is no valid handle afterwards.
void freeDC(DeviceDC* dc) {
  Registry& r = registry();
  Registry::DCs::node_type entry = r.dcs.extract(dc);
  // asDC accepts `lastDC` without asking the set, so a context left here would still pass as live.
  if (r.lastDC == dc) r.lastDC = nullptr;
  // Done before `initial` is released, since the selected bitmap may be that very one.
  if (dc->bitmap) dc->bitmap->selectedInto = nullptr;
  if (dc->font) --dc->font->selections;
  if (dc->initial) delist(dc->initial.get());
  dc->initial.reset();
  if (entry && r.spares < kSpareDCs) {
    r.spare[r.spares++] = Registry::SpareDC{std::unique_ptr<DeviceDC>(dc), std::move(entry)};
    return;
  }
  delete dc;
}

// A bitmap sits in at most one context at a time. Selecting the one already held works and returns
// it, because the old link is cleared before the new one is set.
HGDIOBJ selectBitmap(DeviceDC& dc, Bitmap& bitmap) {
  if (!dc.memory) return nullptr;
  if (bitmap.selectedInto && bitmap.selectedInto != &dc) return nullptr;
  Bitmap* previous = dc.bitmap;
  if (previous) previous->selectedInto = nullptr;
  dc.bitmap = &bitmap;
  bitmap.selectedInto = &dc;
  return previous;
}

// A font may be in several contexts at once, so it keeps a count where a bitmap keeps one link;
// reselecting the same font leaves the count as it was.
HGDIOBJ selectFont(DeviceDC& dc, Font& font) {
  Font* previous = dc.font;
  if (previous) --previous->selections;
  dc.font = &font;
  ++font.selections;
  return previous;
}

}  // namespace

Bitmap::Bitmap(int w, int h, int bpp)
    : DeviceGdiObject(Kind::Bitmap), width(w), height(h), bitsPerPixel(bpp), pitch(pitchFor(w, bpp)) {
  pixels.assign(static_cast<size_t>(pitch) * h, 0);
}

// Takes the rows over without a copy; adoptPixels has checked that they fill exactly pitch times
// height.
Bitmap::Bitmap(int w, int h, int bpp, std::vector<uint8_t>&& rows)
    : DeviceGdiObject(Kind::Bitmap),
      width(w),
      height(h),
      bitsPerPixel(bpp),
      pitch(pitchFor(w, bpp)),
      pixels(std::move(rows)) {}

// Null for a bad side, a depth other than 16 or 32, or rows of the wrong total size. createBitmap
// instead turns any depth but 32 into 16.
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
  // The pixel storage throws when memory runs out, so a non-throwing `new` of the object alone
  // would not be enough.
  try {
    return enlist(new Bitmap(width, height, bitsPerPixel == 32 ? 32 : 16));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

Bitmap* asBitmap(HGDIOBJ object) {
  // The set is asked first: `kind` may be read only once the address is known to be live.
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
  Registry& r = registry();
  // Repeated calls on the same context skip the set lookup; this holds only because freeDC clears
  // `lastDC`.
  if (dc && dc == r.lastDC) return dc;
  if (!dc || !r.dcs.count(dc)) return nullptr;
  r.lastDC = dc;
  return dc;
}

HDC createSurfaceDC(const PixelView& pixels) {
  DeviceDC* dc = newDC();
  if (!dc) return nullptr;
  // This sends target() to the surface's pixels, makes selectBitmap refuse, and leaves the context
  // to destroySurfaceDC, as DeleteDC turns it down.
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

// Keeps one span of written rows, `bottom` excluded, for a surface context: rows 10 to 20 and then
// 40 to 50 give 10 to 50. The 64-bit arguments let a caller pass y + 1 without overflow.
void wrote(DeviceDC& dc, int64_t top, int64_t bottom) {
  if (dc.memory) return;
  top = std::max<int64_t>(top, 0);
  bottom = std::min<int64_t>(bottom, dc.surface.height);
  if (top >= bottom) return;
  // An empty span is replaced, not merged; otherwise its meaningless edges would widen the first
  // write.
  const bool none = dc.writtenTop >= dc.writtenBottom;
  dc.writtenTop = none ? static_cast<int>(top) : std::min(dc.writtenTop, static_cast<int>(top));
  dc.writtenBottom = none ? static_cast<int>(bottom) : std::max(dc.writtenBottom, static_cast<int>(bottom));
}

// Must be asked before destroySurfaceDC, which ends the handle. True with `top` not below `bottom`
// means nothing was written.
bool writtenRows(HDC dc, int& top, int& bottom) {
  DeviceDC* d = asDC(dc);
  if (!d || d->memory) return false;
  top = d->writtenTop, bottom = d->writtenBottom;
  return true;
}

Font* defaultFont() {
  static Font* font = [] {
    auto* f = new Font(text::defaultSpec(screenWidth()));
    f->stock = true;
    // The em size times 13/11, rounded to nearest: 11 gives 148 / 11 = 13, and 12 gives 161 / 11 =
    // 14.
    f->logFont.lfHeight = (f->request.emPixels * 13 + 5) / 11;
    f->logFont.lfWeight = FW_NORMAL;
    return enlist(f);
  }();
  // The screen's width is known once the device runs; the default follows it.
  text::FontSpec wanted = text::defaultSpec(screenWidth());
  // Changed in place, so contexts that already hold the font keep a valid pointer.
  if (!(font->request == wanted)) font->request = wanted;
  return font;
}

// Only addresses are compared until one is found, so a stale handle yields "?" without being read.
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
// Spare contexts have left `dcs` and are not counted.
int liveDCs() {
  return static_cast<int>(registry().dcs.size());
}

}  // namespace device::gdi

namespace device::gdi {
namespace {

Brush* blackBrush() {
  static Brush* black = [] {
    auto* b = new Brush(0);
    b->stock = true;
    return enlist(b);
  }();
  return black;
}

// `dc` may be null, but a stale one is refused; the depth comes from the options, not from `dc`.
DeviceDC* createMemoryDC(HDC dc) {
  if (dc && !asDC(dc)) return nullptr;
  DeviceDC* created = newDC();
  if (!created) return nullptr;
  Bitmap* initial = createBitmap(1, 1, displayDepth());
  if (!initial) {
    freeDC(created);
    return nullptr;
  }
  initial->stock = true;
  // createBitmap counted it as the program's before it was marked stock, so the count is taken
  // back here. As stock it survives DeleteObject, and the context owns it.
  --registry().counted;
  created->initial.reset(initial);
  selectBitmap(*created, *initial);
  return created;
}

BOOL deleteDC(HDC dc) {
  DeviceDC* d = asDC(dc);
  if (!d || !d->memory) return FALSE;
  freeDC(d);
  return TRUE;
}

// Returns what was selected before, or null when refused; a brush is neither bitmap nor font, so
// it is refused too.
HGDIOBJ selectObject(HDC dc, HGDIOBJ object) {
  DeviceDC* d = asDC(dc);
  if (!d) return nullptr;
  if (Bitmap* b = asBitmap(object)) return selectBitmap(*d, *b);
  if (Font* f = asFont(object)) return selectFont(*d, *f);
  return nullptr;
}

BOOL deleteObject(HGDIOBJ object) {
  if (!object || !registry().objects.count(object)) return FALSE;
  // Reports success but frees nothing, as stock objects are shared or belong to a context.
  if (object->stock) return TRUE;
  Bitmap* b = asBitmap(object);
  Font* f = asFont(object);
  // A context holds a bare pointer to what is selected, so deleting it now would leave that
  // pointer dangling.
  if ((b && b->selectedInto) || (f && f->selections > 0)) return FALSE;
  delist(object);
  delete object;
  return TRUE;
}

// Copies `info` out as GetObject does: its size when there is room or no
// record was asked for, else 0.
template <typename Info>
int copyOut(const Info& info, int size, void* record) {
  if (!record) return sizeof(Info);
  // A record too small gets nothing, never a partial copy.
  if (size < static_cast<int>(sizeof(Info))) return 0;
  *static_cast<Info*>(record) = info;
  return sizeof(Info);
}

int getObject(HGDIOBJ object, int size, void* record) {
  if (Bitmap* b = asBitmap(object))
    return copyOut(BITMAP{0, b->width, b->height, b->pitch, 1, static_cast<WORD>(b->bitsPerPixel), nullptr},
                   size, record);
  if (Font* font = asFont(object)) return copyOut(font->logFont, size, record);
  return 0;
}

HFONT createFont(const LOGFONTW* font) {
  if (!font) return nullptr;
  auto* f =
      new (std::nothrow) Font(device::text::specForHeight(font->lfHeight, font->lfWeight, screenWidth()));
  if (!f) return nullptr;
  f->logFont = *font;
  // The caller's name may fill the whole array, so the last character is forced to a terminator.
  f->logFont.lfFaceName[LF_FACESIZE - 1] = 0;
  return enlist(f);
}

}  // namespace
}  // namespace device::gdi

using namespace device::gdi;
namespace api = device::api;
using device::args;

HGDIOBJ GetStockObject(int object) {
  // Made outside the call, so the brush exists and has its number whichever object is asked for.
  HGDIOBJ black = blackBrush();
  return api::call(
      "GetStockObject", traceName, [&] { return object == BLACK_BRUSH ? black : nullptr; },
      [&] { return args(object); });
}

HDC CreateCompatibleDC(HDC dc) {
  return api::call(
      "CreateCompatibleDC", traceName, [&]() -> HDC { return createMemoryDC(dc); },
      [&] { return traceName(dc); });
}

BOOL DeleteDC(HDC dc) {
  // The handle is named before it is deleted; afterwards traceName would find only "?".
  return api::callDescribedFirst(
      "DeleteDC", device::boolText, [&] { return deleteDC(dc); }, [&] { return traceName(dc); });
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  return api::call(
      "SelectObject", traceName, [&] { return selectObject(dc, object); },
      [&] { return args(traceName(dc), traceName(object)); });
}

BOOL DeleteObject(HGDIOBJ object) {
  return api::callDescribedFirst(
      "DeleteObject", device::boolText, [&] { return deleteObject(object); },
      [&] { return traceName(object); });
}

int GetObject(HGDIOBJ object, int size, void* record) {
  return api::call(
      "GetObject", device::decimal, [&] { return getObject(object, size, record); },
      [&] { return args(traceName(object), size); });
}

// `dc` serves only the trace; the bitmap takes the display's depth, as a memory context's first
// bitmap does.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  return api::call(
      "CreateCompatibleBitmap", traceName,
      [&]() -> HBITMAP { return createBitmap(width, height, displayDepth()); },
      [&] { return args(traceName(dc), width, height); });
}

HFONT CreateFontIndirectW(const LOGFONTW* font) {
  return api::call(
      "CreateFontIndirectW", traceName, [&] { return createFont(font); },
      [&] {
        return font ? args("lfHeight=" + device::decimal(font->lfHeight),
                           "lfWeight=" + device::decimal(font->lfWeight))
                    : std::string("NULL");
      });
}

namespace device::testing {
// Leaves out stock objects and the contexts' initial bitmaps, so what remains is what the program
// has not deleted.
int liveGdiObjects() {
  return gdi::liveObjects();
}
int liveDCs() {
  return gdi::liveDCs();
}
}  // namespace device::testing
