// Surfaces: every method checks its records and rectangles, records one
// trace line and honours an injected fault before it touches a pixel. A
// change to the primary surface's pixels is presented at once.
#include "ddraw/surface.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <new>
#include <unordered_set>

#include <device/options.h>
#include <device/testing.h>

#include "core/api_call.h"
#include "core/screen.h"
#include "ddraw/blit.h"
#include "ddraw/changed_copy.h"
#include "ddraw/pixel_format.h"
#include "gdi/gdi_objects.h"

namespace device::ddraw {
namespace {

// Backs DirectDraw surfaces with the device screen or a byte buffer, and fills, copies, blends and
// lends out their pixels. A public call runs its private worker through api::call; a drawing
// worker tests state and rectangles, takes memory through pixels(), which carries out a waiting
// fill, then reports rows to wrote() and ends in changed(). Stamps tell the blitter which contents
// it sees, while row records let a repeated copy skip rows that still match. One registry of live
// surfaces turns the caller's pointers back into Surface objects.
constexpr int kMaxSide = 16384;

// The constructor enters each surface here and the destructor takes it out. Ids and stamps both
// start at 1, which leaves 0 to mean no partner in givenTo_ and takenFrom_ and no cover in
// coverOf().
struct Live {
  std::unordered_set<IDirectDrawSurface*> surfaces;
  // Surfaces lately found live, one slot per address: a frame blits from the
  // same few pictures over and over. A slot is emptied when its surface goes.
  std::array<const IDirectDrawSurface*, 32> recent{};
  const Surface* primary = nullptr;
  int nextId = 1;
  uint64_t nextStamp = 1;

  const IDirectDrawSurface*& recentSlot(const IDirectDrawSurface* s) {
    // Address 0x1040 shifted right by 6 is 65, and 65 % 32 gives slot 1. Surfaces that share a
    // slot displace each other there; the loser is still found through the set.
    return recent[(reinterpret_cast<uintptr_t>(s) >> 6) % recent.size()];
  }
};

Live& live() {
  static Live instance;
  return instance;
}

// Any configured depth other than 32 counts as 16.
int displayDepth() {
  return device::options().depth == 32 ? 32 : 16;
}

HRESULT rectResult(gfx::RectCheck check) {
  return check == gfx::RectCheck::Ok ? DD_OK : DDERR_INVALIDRECT;
}

void pixelFormat(int bitsPerPixel, DDPIXELFORMAT& format) {
  format = DDPIXELFORMAT{};
  format.dwSize = sizeof(DDPIXELFORMAT);
  format.dwFlags = DDPF_RGB;
  format.dwRGBBitCount = static_cast<DWORD>(bitsPerPixel);
  if (bitsPerPixel == 32) {
    format.dwRBitMask = 0x00FF0000, format.dwGBitMask = 0x0000FF00, format.dwBBitMask = 0x000000FF;
  } else {
    // Five bits of red, six of green and five of blue, from the top bit down.
    format.dwRBitMask = 0xF800, format.dwGBitMask = 0x07E0, format.dwBBitMask = 0x001F;
  }
}

}  // namespace

Surface::Surface(bool primary, int width, int height, DWORD caps)
    : primary_(primary),
      id_(live().nextId++),
      caps_(caps),
      width_(width),
      height_(height),
      stamp_(live().nextStamp++) {
  bitsPerPixel_ = displayDepth();
  // Rows are padded to a multiple of four bytes: 3 pixels of 2 bytes take 6, and (6 + 3) & ~3
  // gives 8.
  pitch_ = (width * gfx::bytesPerPixel(bitsPerPixel_) + 3) & ~3;
  for (ChangedRows* rows : {&sinceGiven_, &sinceTaken_, &copied_, &differing_, &sinceCovered_})
    rows->resize(height);
  live().surfaces.insert(this);
  if (primary) live().primary = this;
}

Surface::~Surface() {
  live().surfaces.erase(this);
  // The slot may hold another surface by now, so it is emptied only if it is this one's. Left
  // filled, it would make find() return a destroyed surface.
  if (const IDirectDrawSurface*& slot = live().recentSlot(this); slot == this) slot = nullptr;
  if (live().primary == this) live().primary = nullptr;
}

Surface* Surface::createPrimary() {
  PixelView screen = device::screen();
  auto* s = new (std::nothrow) Surface(true, screen.width, screen.height, DDSCAPS_PRIMARYSURFACE);
  if (s) {
    // With no screen memory to ask, the depth from the options stays.
    s->bitsPerPixel_ = screen.pixels ? screen.bitsPerPixel : s->bitsPerPixel_;
    s->pitch_ = screen.pitch;
  }
  return s;
}

Surface* Surface::createOffscreen(int width, int height, DWORD caps) {
  // The limit also keeps the constructor's int pitch small: 16384 pixels of 4 bytes make 65536
  // bytes a row.
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return nullptr;
  Surface* s = new (std::nothrow) Surface(false, width, height, caps);
  if (!s) return nullptr;
  try {
    s->memory_.assign(static_cast<size_t>(s->pitch_) * height, 0);
  } catch (const std::bad_alloc&) {
    // The constructor has already registered the surface, so it must be deleted here for the
    // destructor to take it out again.
    delete s;
    return nullptr;
  }
  return s;
}

// Compares the address without following it, so a pointer to a destroyed surface gives null,
// unless a new surface now lives at that address.
Surface* Surface::find(IDirectDrawSurface* surface) {
  if (!surface) return nullptr;
  Live& l = live();
  const IDirectDrawSurface*& slot = l.recentSlot(surface);
  if (slot == surface) return static_cast<Surface*>(surface);
  if (!l.surfaces.count(surface)) return nullptr;
  slot = surface;
  return static_cast<Surface*>(surface);
}

bool Surface::primaryExists() {
  return live().primary != nullptr;
}
int Surface::liveCount() {
  return static_cast<int>(live().surfaces.size());
}

void Surface::loseAll() {
  for (const IDirectDrawSurface* s : live().surfaces)
    static_cast<Surface*>(const_cast<IDirectDrawSurface*>(s))->lose();
}

PixelView Surface::view() const {
  // Asked for anew at each call, so no view of the screen is kept here.
  if (primary_) return device::screen();
  return PixelView{const_cast<uint8_t*>(memory_.data()), width_, height_, pitch_, bitsPerPixel_};
}

PixelView Surface::pixels() {
  PixelView v = view();
  // blt() renewed the stamp when it put the fill off, so only the rows are left to report. They
  // are marked now because memory held the old pixels until this point.
  if (fillPending_) {
    fillPending_ = false;
    gfx::fill(v, RECT{0, 0, v.width, v.height}, fillValue_);
    wrote(0, v.height);
  }
  return v;
}

std::string Surface::name() const {
  return primary_ ? "primary" : std::to_string(id_);
}

void Surface::restamp() {
  // The counter is shared by all surfaces, so no two contents carry the same stamp.
  stamp_ = live().nextStamp++;
}

// The records take the same rows but are cleared at different moments: sinceGiven_ by a whole copy
// out, sinceTaken_ by a whole copy in, sinceCovered_ by a new or repeated cover.
void Surface::wrote(int top, int bottom) {
  const ChangedRows::Span rows = ChangedRows::span(height_, top, bottom);
  sinceGiven_.mark(rows);
  sinceTaken_.mark(rows);
  (primary_ ? device::screenChanges() : sinceCovered_).mark(rows);
}

void Surface::wrote(const ChangedRows& rows) {
  if (!rows.any()) return;
  sinceGiven_.add(rows);
  sinceTaken_.add(rows);
  (primary_ ? device::screenChanges() : sinceCovered_).add(rows);
}

Surface::Cover Surface::coverOf(const gfx::BlitPlan& plan, uint64_t stamp, const uint32_t* key,
                                int sourceBits) const {
  // The screen's memory is the window's as well, so only off-screen pixels
  // are known to hold what was last copied there.
  if (primary_ || key || stamp == 0 || !covers(plan.clipped)) return Cover{};
  // The corner of the unclipped destination is part of the cover, so the same picture shifted
  // under the same clip does not pass for a repeat.
  return Cover{gfx::stretchKey(plan, stamp, sourceBits), plan.destLeft, plan.destTop};
}

// Copies each run of marked rows by narrowing only the clip; the rest of the plan stays, so a
// stretched row is drawn from the same place as before. Marked rows 3, 4 and 9 give two copies, of
// [3, 5) and [9, 10).
void Surface::recopy(const PixelView& to, const PixelView& source, const gfx::BlitPlan& plan,
                     uint64_t stamp) {
  gfx::BlitPlan rows = plan;
  for (int y = sinceCovered_.nextChanged(0); y < height_;) {
    const int end = sinceCovered_.nextUnchanged(y);
    rows.clipped.top = y;
    rows.clipped.bottom = end;
    gfx::copy(to, source, rows, nullptr, stamp);
    y = sinceCovered_.nextChanged(end);
  }
  // The rows copied are the record's own, so the other records take it whole.
  wrote(sinceCovered_);
}

void Surface::plainCopyFrom(Surface& from, const PixelView& to, const PixelView& source,
                            const gfx::BlitPlan& plan) {
  const bool whole =
      covers(plan.clipped) && from.covers(plan.source) && plan.destLeft == 0 && plan.destTop == 0;
  const ChangedRows* differing = nullptr;
  // Both sides must still name each other. If either has since made a whole copy with a third
  // surface, its record was cleared for that one and no longer counts from this pair's last copy.
  if (whole && takenFrom_ == from.id_ && from.givenTo_ == id_) {
    // A row can differ if either side wrote it: row 2 written in the source and row 7 here make
    // rows 2 and 7 the candidates.
    differing_ = from.sinceGiven_;
    differing_.add(sinceTaken_);
    differing = &differing_;
  }
  // Rows are compared to leave out those that match, and the screen's only
  // for the window's sake: with no window, writing them costs less.
  const bool writeAll = (whole && from.coveredAnew_) || (primary_ && !device::screenChangesRead());
  copied_.clear();
  gfx::copyChangedRows(to, source, plan, copied_, differing, writeAll);
  wrote(copied_);
  // A partial copy leaves the pairing standing; wrote() has marked its rows, so the next whole
  // copy looks at them.
  if (!whole) return;
  // Must follow wrote(), which has just marked the copied rows here. This surface's own
  // sinceGiven_ keeps them, as the surface it is copied to next has yet to receive them.
  sinceTaken_.clear();
  takenFrom_ = from.id_;
  from.sinceGiven_.clear();
  from.givenTo_ = id_;
  from.coveredAnew_ = false;
}

// Call after wrote(), so that the rows are on record when the screen is presented.
void Surface::changed() {
  restamp();
  if (primary_) device::presentScreen();
}

HRESULT Surface::usable() const {
  // Tested first, so a surface both lost and locked reports that it is lost.
  if (lost_) return DDERR_SURFACELOST;
  if (busy()) return DDERR_SURFACEBUSY;
  return DD_OK;
}

const uint32_t* Surface::key() const {
  if (!hasKey_) return nullptr;
  // A key of more bits than a pixel holds (the 0xFFFFFFFF of a colour that
  // could not be matched) matches no pixel.
  if (bitsPerPixel_ == 16 && key_ > 0xFFFF) return nullptr;
  return &key_;
}

HRESULT Surface::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(iid == IID_IUnknown)) return E_NOINTERFACE;
  AddRef();
  *object = static_cast<IUnknown*>(this);
  return S_OK;
}

ULONG Surface::AddRef() {
  return ++refs_;
}

ULONG Surface::Release() {
  ULONG left = --refs_;
  // Recorded before the delete, as name() reads the surface's members; the count is returned from
  // `left` for the same reason.
  api::record("Release", left, decimal, [&] { return "surface=" + name(); });
  if (left == 0) {
    if (dc_) gdi::destroySurfaceDC(dc_);
    delete this;
  }
  return left;
}

std::string Surface::sourceName(IDirectDrawSurface* source) {
  Surface* s = find(source);
  return s ? s->name() : "NULL";
}

std::string Surface::blitArgs(const RECT* dest, IDirectDrawSurface* source, const RECT* sourceRect,
                              DWORD flags) const {
  return args("surface=" + name(), "dest=" + rectText(dest), "source=" + sourceName(source),
              "src=" + rectText(sourceRect), "flags=" + hex(flags));
}

HRESULT Surface::Restore() {
  return api::call(
      "Restore", hresult, [&] { return restore(); }, [&] { return "surface=" + name(); });
}

HRESULT Surface::restore() {
  if (!lost_) return DD_OK;
  // The memory comes back without its contents.
  fillPending_ = false;
  PixelView v = view();
  // Goes row by row and clears only the pixels' bytes, leaving any padding up to the pitch alone.
  for (int y = 0; y < v.height && v.pixels; ++y)
    std::memset(v.pixels + static_cast<std::ptrdiff_t>(y) * v.pitch, 0,
                static_cast<size_t>(v.width) * gfx::bytesPerPixel(v.bitsPerPixel));
  lost_ = false;
  restamp();
  wrote(0, v.height);
  return DD_OK;
}

HRESULT Surface::Blt(RECT* dest, IDirectDrawSurface* source, RECT* sourceRect, DWORD flags,
                     DDBLTFX* effects) {
  return api::call(
      "Blt", hresult, [&] { return blt(dest, source, sourceRect, flags, effects); },
      [&] {
        std::string text = blitArgs(dest, source, sourceRect, flags);
        if ((flags & DDBLT_COLORFILL) && effects) text += ", dwFillColor=" + hex(effects->dwFillColor);
        return text;
      });
}

HRESULT Surface::blt(RECT* dest, IDirectDrawSurface* source, RECT* sourceRect, DWORD flags,
                     DDBLTFX* effects) {
  if (HRESULT hr = usable(); hr != DD_OK) return hr;
  PixelView to = view();
  if (flags & DDBLT_COLORFILL) {
    if (!effects || effects->dwSize != sizeof(DDBLTFX)) return DDERR_INVALIDPARAMS;
    RECT clipped;
    gfx::RectCheck check = gfx::planFill(to, dest, clipped);
    if (check != gfx::RectCheck::Ok) return rectResult(check);
    const uint32_t value = gfx::truncatePixel(effects->dwFillColor, to.bitsPerPixel);
    // Only the value is kept, so a second whole fill simply replaces the first. The stamp changes
    // at once because the contents count as changed; the rows are marked when pixels() writes
    // them.
    if (!primary_ && covers(clipped)) {
      fillPending_ = true;
      fillValue_ = value;
      restamp();
      return DD_OK;
    }
    // pixels() first writes a waiting whole fill, which would otherwise land later on top of this
    // smaller one.
    gfx::fill(pixels(), clipped, value);
    wrote(clipped.top, clipped.bottom);
    changed();
    return DD_OK;
  }
  Surface* from = find(source);
  if (!from) return DDERR_INVALIDPARAMS;
  if (from != this)
    if (HRESULT hr = from->usable(); hr != DD_OK) return hr;
  gfx::BlitPlan plan;
  // Planned on view(), not pixels(), so a refused rectangle leaves a waiting fill untouched.
  gfx::RectCheck check = gfx::planBlit(to, dest, from->view(), sourceRect, plan);
  if (check != gfx::RectCheck::Ok) return rectResult(check);
  const uint32_t* key = (flags & DDBLT_KEYSRC) ? from->key() : nullptr;
  // Has to come before pixels() below, which would write the fill. A keyed copy lets old pixels
  // show through, and a copy from the surface itself reads them, so both need the fill carried
  // out.
  if (!key && from != this && covers(plan.clipped)) fillPending_ = false;  // every pixel is overwritten
  PixelView sourcePixels = from->pixels();
  PixelView destPixels = pixels();
  // The screen and the surface itself change under a copy of them.
  const uint64_t stamp = from->primary_ || from == this ? 0 : from->stamp_;
  const Cover cover = coverOf(plan, stamp, key, sourcePixels.bitsPerPixel);
  const bool covering = cover.drawn.stamp != 0;
  // The cover includes the source's stamp, so any change to the source fails this test and leads
  // to a full copy.
  if (covering && cover == cover_) {
    recopy(destPixels, sourcePixels, plan, stamp);
  } else if (!key && gfx::plainCopy(destPixels, sourcePixels, plan)) {
    plainCopyFrom(*from, destPixels, sourcePixels, plan);
  } else {
    gfx::copy(destPixels, sourcePixels, plan, key, stamp);
    // A keyed copy marks every row of the clip, including rows where the key let no pixel through.
    wrote(plan.clipped.top, plan.clipped.bottom);
  }
  if (covering) {
    // Compares with the old cover, so it must precede the assignment. Once true it stays true
    // through repeats of the same picture, until plainCopyFrom() hands this surface on whole.
    coveredAnew_ = coveredAnew_ || !(cover == cover_);
    cover_ = cover;
    // Comes after the branches above, whose wrote() calls marked the rows that the cover itself
    // wrote.
    sinceCovered_.clear();
  }
  changed();
  return DD_OK;
}

HRESULT Surface::AlphaBlt(RECT* dest, IDirectDrawSurface* source, RECT* sourceRect, DWORD flags,
                          DDALPHABLTFX* effects) {
  return api::call(
      "AlphaBlt", hresult, [&] { return alphaBlt(dest, source, sourceRect, effects); },
      [&] {
        std::string text = blitArgs(dest, source, sourceRect, flags);
        if (effects) {
          const DDARGB& f = effects->ddargbScaleFactors;
          text += ", factors=" + decimal(f.blue) + "/" + decimal(f.green) + "/" + decimal(f.red) + "/" +
                  decimal(f.alpha);
        }
        return text;
      });
}

HRESULT Surface::alphaBlt(RECT* dest, IDirectDrawSurface* source, RECT* sourceRect, DDALPHABLTFX* effects) {
  if (HRESULT hr = usable(); hr != DD_OK) return hr;
  if (!effects || effects->dwSize != sizeof(DDALPHABLTFX)) return DDERR_INVALIDPARAMS;
  Surface* from = find(source);
  if (!from) return DDERR_INVALIDPARAMS;
  if (from != this)
    if (HRESULT hr = from->usable(); hr != DD_OK) return hr;
  PixelView to = view();
  gfx::BlitPlan plan;
  gfx::RectCheck check = gfx::planBlit(to, dest, from->view(), sourceRect, plan);
  if (check != gfx::RectCheck::Ok) return rectResult(check);
  const DDARGB& f = effects->ddargbScaleFactors;
  PixelView sourcePixels = from->pixels();
  // Blending reads the destination, so a waiting fill is carried out here even when the whole
  // surface is covered. The factors go in as red, green, blue, alpha, while the trace lists blue
  // first.
  gfx::blend(pixels(), sourcePixels, plan, gfx::BlendFactors{f.red, f.green, f.blue, f.alpha});
  wrote(plan.clipped.top, plan.clipped.bottom);
  changed();
  return DD_OK;
}

HRESULT Surface::SetColorKey(DWORD flags, DDCOLORKEY* key) {
  return api::call(
      "SetColorKey", hresult, [&] { return setColorKey(flags, key); },
      [&] {
        return args("surface=" + name(), "flags=" + hex(flags),
                    "key=" + (key ? hex(key->dwColorSpaceLowValue) : std::string("NULL")));
      });
}

// A null key turns keying off. Only the low value is used, so a key is one colour and not a range;
// the pixels are unchanged, so the stamp stays.
HRESULT Surface::setColorKey(DWORD flags, const DDCOLORKEY* key) {
  if (!(flags & DDCKEY_SRCBLT)) return DDERR_INVALIDPARAMS;
  hasKey_ = key != nullptr;
  key_ = key ? key->dwColorSpaceLowValue : 0;
  return DD_OK;
}

HRESULT Surface::GetDC(HDC* dc) {
  HRESULT hr = api::call(
      "GetDC", hresult, [&] { return getDC(dc); }, [&] { return "surface=" + name(); });
  // Set from the final result of api::call, so every result but DD_OK hands back a null context.
  if (dc) *dc = hr == DD_OK ? dc_ : nullptr;
  return hr;
}

HRESULT Surface::getDC(const HDC* dc) {
  if (!dc) return DDERR_INVALIDPARAMS;
  if (HRESULT hr = usable(); hr != DD_OK) return hr;
  dc_ = gdi::createSurfaceDC(pixels());
  // GDI may draw at any time from here on, so the old stamp must not stand for these pixels;
  // releaseDC() renews it again.
  if (dc_) restamp();
  return dc_ ? DD_OK : DDERR_OUTOFMEMORY;
}

HRESULT Surface::ReleaseDC(HDC dc) {
  return api::call(
      "ReleaseDC", hresult, [&] { return releaseDC(dc); }, [&] { return "surface=" + name(); });
}

HRESULT Surface::releaseDC(HDC dc) {
  // Null needs its own test: with no context out, dc_ is null too and would match.
  if (!dc || dc != dc_) return DDERR_INVALIDPARAMS;
  // The whole height stands unless gdi::writtenRows narrows it, and that has to be asked before
  // the context is destroyed.
  int top = 0, bottom = height_;
  gdi::writtenRows(dc_, top, bottom);
  gdi::destroySurfaceDC(dc_);
  dc_ = nullptr;
  wrote(top, bottom);
  changed();
  return DD_OK;
}

HRESULT Surface::Lock(RECT* rect, DDSURFACEDESC* description, DWORD flags, HANDLE) {
  return api::call(
      "Lock", hresult, [&] { return lock(rect, description); },
      [&] { return args("surface=" + name(), "rect=" + rectText(rect), "flags=" + hex(flags)); });
}

HRESULT Surface::lock(RECT* rect, DDSURFACEDESC* description) {
  if (!description || description->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
  if (HRESULT hr = usable(); hr != DD_OK) return hr;
  PixelView v = pixels();
  if (!v.pixels) return DDERR_GENERIC;
  RECT area{0, 0, v.width, v.height};
  if (rect) {
    // The right and bottom edges may equal the surface's size, but an empty or reversed rectangle
    // is refused.
    if (rect->left < 0 || rect->top < 0 || rect->right > v.width || rect->bottom > v.height ||
        rect->left >= rect->right || rect->top >= rect->bottom)
      return DDERR_INVALIDRECT;
    area = *rect;
  }
  describe(*description);
  // describe() assigns dwFlags afresh, so this flag is added after it. The size reported is the
  // whole surface's; only lpSurface moves to the locked corner.
  description->dwFlags |= DDSD_LPSURFACE;
  description->lpSurface = gfx::pixelAddress(v, area.left, area.top);
  locked_ = true;
  restamp();
  return DD_OK;
}

HRESULT Surface::Unlock(RECT*) {
  return api::call(
      "Unlock", hresult, [&] { return unlock(); }, [&] { return "surface=" + name(); });
}

HRESULT Surface::unlock() {
  if (!locked_) return DDERR_NOTLOCKED;
  locked_ = false;
  // What the caller wrote through the pointer is not seen, so all rows are marked even if a
  // smaller rectangle was locked.
  wrote(0, height_);
  changed();
  return DD_OK;
}

void Surface::describe(DDSURFACEDESC& d) const {
  PixelView v = view();
  d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
  d.dwWidth = static_cast<DWORD>(v.width);
  d.dwHeight = static_cast<DWORD>(v.height);
  d.lPitch = v.pitch;
  d.ddsCaps.dwCaps = caps_;
  // With no screen memory the view's depth is not used, and the surface's own is reported.
  pixelFormat(v.pixels ? v.bitsPerPixel : bitsPerPixel_, d.ddpfPixelFormat);
}

HRESULT Surface::GetSurfaceDesc(DDSURFACEDESC* description) {
  return api::call(
      "GetSurfaceDesc", hresult,
      [&] {
        // Does not ask usable(), so a lost, locked or lent surface can still be described.
        if (!description || description->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
        describe(*description);
        return DD_OK;
      },
      [&] { return "surface=" + name(); });
}

}  // namespace device::ddraw
