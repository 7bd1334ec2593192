// A DirectDraw surface: the device screen (the primary surface) or plain
// memory in the display's pixel format, with its colour key, its GDI context
// and its lock, lost and busy states.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <device/ddraw.h>

#include "backend/changed_rows.h"
#include "backend/pixel_view.h"
#include "ddraw/blit.h"

namespace device::ddraw {

class Surface final : public IDirectDrawSurface {
 public:
  // Null when there is no memory for it.
  static Surface* createPrimary();
  static Surface* createOffscreen(int width, int height, DWORD caps);
  // The live surface behind a pointer, or null for anything else.
  static Surface* find(IDirectDrawSurface* surface);
  static bool primaryExists();
  static int liveCount();
  static void loseAll();

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT Restore() override;
  HRESULT Blt(RECT* dest, IDirectDrawSurface* source, RECT* sourceRect, DWORD flags,
              DDBLTFX* effects) override;
  HRESULT AlphaBlt(RECT* dest, IDirectDrawSurface* source, RECT* sourceRect, DWORD flags,
                   DDALPHABLTFX* effects) override;
  HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key) override;
  HRESULT GetDC(HDC* dc) override;
  HRESULT ReleaseDC(HDC dc) override;
  HRESULT Lock(RECT* rect, DDSURFACEDESC* description, DWORD flags, HANDLE event) override;
  HRESULT Unlock(RECT* rect) override;
  HRESULT GetSurfaceDesc(DDSURFACEDESC* description) override;

  void lose() { lost_ = true; }
  // The pixels as they are in memory; pixels() first carries out a pending fill.
  PixelView view() const;
  PixelView pixels();
  std::string name() const;

 private:
  Surface(bool primary, int width, int height, DWORD caps);
  ~Surface() override;
  bool busy() const { return locked_ || dc_ != nullptr; }
  bool covers(const RECT& r) const {
    return r.left == 0 && r.top == 0 && r.right == width_ && r.bottom == height_;
  }
  // Why this surface cannot take part in a blit now, or DD_OK.
  HRESULT usable() const;
  // The work of the public methods, which add the fault and the trace.
  HRESULT restore();
  HRESULT blt(RECT* dest, IDirectDrawSurface* source, RECT* sourceRect, DWORD flags, DDBLTFX* effects);
  HRESULT alphaBlt(RECT* dest, IDirectDrawSurface* source, RECT* sourceRect, DDALPHABLTFX* effects);
  HRESULT setColorKey(DWORD flags, const DDCOLORKEY* key);
  HRESULT getDC(const HDC* dc);
  HRESULT releaseDC(HDC dc);
  HRESULT lock(RECT* rect, DDSURFACEDESC* description);
  HRESULT unlock();
  // The trace's name of a blit's source surface, and the arguments Blt and AlphaBlt share.
  static std::string sourceName(IDirectDrawSurface* source);
  std::string blitArgs(const RECT* dest, IDirectDrawSurface* source, const RECT* sourceRect,
                       DWORD flags) const;
  void describe(DDSURFACEDESC& description) const;
  // The pixels were written: a new stamp, and the screen presented.
  void changed();
  // They were, or (while locked or lent to GDI) may be.
  void restamp();
  // Rows [top, bottom), or `rows`, of the pixels were written (the
  // primary's go to the window at the next present).
  void wrote(int top, int bottom);
  void wrote(const ChangedRows& rows);
  // The last opaque copy over the whole surface, when it came from another
  // surface's contents: a copy that repeats it exactly (the background
  // stretched onto the back buffer every frame) rewrites only the rows
  // written since, as the others still hold what it would write.
  struct Cover {
    gfx::StretchKey drawn;      // what it draws; a stamp of 0 for no cover
    int64_t left = 0, top = 0;  // where the unclipped destination lies
    bool operator==(const Cover&) const = default;
  };
  // The cover a blit makes, or one of stamp 0 when it makes none.
  Cover coverOf(const gfx::BlitPlan& plan, uint64_t stamp, const uint32_t* key, int sourceBits) const;
  // The rows written since the last cover, copied again as `plan` copies them.
  void recopy(const PixelView& to, const PixelView& source, const gfx::BlitPlan& plan, uint64_t stamp);
  // An opaque copy of the same size and format from another surface.
  void plainCopyFrom(Surface& from, const PixelView& to, const PixelView& source, const gfx::BlitPlan& plan);
  // The colour key as a pixel of this format, or null when no pixel can match.
  const uint32_t* key() const;

  const bool primary_;
  const int id_;
  const DWORD caps_;
  int width_, height_, pitch_, bitsPerPixel_;
  std::vector<uint8_t> memory_;
  ULONG refs_ = 1;
  bool lost_ = false;
  bool locked_ = false;
  HDC dc_ = nullptr;
  bool hasKey_ = false;
  uint32_t key_ = 0;
  // A fill of the whole off-screen surface waits here: an opaque copy over
  // the whole surface (the erase-then-background of every frame) drops it
  // unwritten; anything else that touches the pixels carries it out first.
  bool fillPending_ = false;
  uint32_t fillValue_ = 0;
  // Names the current contents among those of every surface, for the
  // blitter's kept stretches; renewed by every change.
  uint64_t stamp_ = 0;
  // After a whole copy from one surface to another (the background into
  // the back buffer, the back buffer onto the screen) each side records the
  // rows it writes: the next whole copy between the same two reads only
  // those. Surfaces are named by their ids, which are never reused.
  ChangedRows sinceGiven_;  // written since the last whole copy to givenTo_
  ChangedRows sinceTaken_;  // written since the last whole copy from takenFrom_
  int givenTo_ = 0, takenFrom_ = 0;
  ChangedRows copied_, differing_;  // the working records of a copy
  Cover cover_;
  ChangedRows sinceCovered_;  // written since cover_; kept off screen only, where covers are
  // Covered by another picture since the last whole copy to givenTo_ (the
  // next frame of an animated background): that copy then compares no row,
  // as every row but by chance differs from what it lands on.
  bool coveredAnew_ = false;
};

}  // namespace device::ddraw
