// DirectDraw: the display object, the primary surface (the device screen) and
// off-screen surfaces in the display's pixel format (RGB565 or XRGB8888), with
// colour fills, copies, nearest-neighbour stretching, source colour keys and
// constant-alpha blends. Every rectangle is checked before a pixel is touched.
#pragma once

#include <device/com.h>
#include <device/types.h>

// Records. Every call that takes one checks its size field against the size
// below and refuses any other value with DDERR_INVALIDPARAMS.
#pragma pack(push, 4)

struct DDCOLORKEY {
  DWORD dwColorSpaceLowValue;
  DWORD dwColorSpaceHighValue;  // equal to the low value: one key colour
};

struct DDPIXELFORMAT {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwFourCC;
  DWORD dwRGBBitCount;  // 16 (RGB565) or 32 (XRGB8888)
  DWORD dwRBitMask;
  DWORD dwGBitMask;
  DWORD dwBBitMask;
  DWORD dwRGBAlphaBitMask;
};

struct DDSCAPS {
  DWORD dwCaps;
};

struct DDSURFACEDESC {
  DWORD dwSize;  // 108
  DWORD dwFlags;
  DWORD dwHeight;
  DWORD dwWidth;
  LONG lPitch;  // bytes per row
  DWORD dwBackBufferCount;
  LPVOID lpSurface;  // the top-left pixel, while locked
  DDCOLORKEY ddckCKSrcBlt;
  DDPIXELFORMAT ddpfPixelFormat;
  DDSCAPS ddsCaps;
  DWORD dwReserved[8];
};

struct DDBLTFX {
  DWORD dwSize;  // 28
  DWORD dwDDFX;
  DWORD dwROP;
  DWORD dwFillColor;  // a raw pixel value of the destination's format
  DWORD dwReserved[3];
};

// Scale factors of a blend; 255 is full strength.
struct DDARGB {
  BYTE blue;
  BYTE green;
  BYTE red;
  BYTE alpha;
};

struct DDALPHABLTFX {
  DWORD dwSize;  // 12
  DDARGB ddargbScaleFactors;
  DWORD dwFillColor;  // unused: AlphaBlt always blends a source
};

#pragma pack(pop)

static_assert(sizeof(DDCOLORKEY) == 8);
static_assert(sizeof(DDSURFACEDESC) == 108);
static_assert(sizeof(DDBLTFX) == 28);
static_assert(sizeof(DDALPHABLTFX) == 12);

// DDSURFACEDESC.dwFlags: which fields hold values.
inline constexpr DWORD DDSD_CAPS = 0x1;
inline constexpr DWORD DDSD_HEIGHT = 0x2;
inline constexpr DWORD DDSD_WIDTH = 0x4;
inline constexpr DWORD DDSD_PITCH = 0x8;
inline constexpr DWORD DDSD_LPSURFACE = 0x800;
inline constexpr DWORD DDSD_PIXELFORMAT = 0x1000;

// DDSCAPS.dwCaps.
inline constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x40;  // the device screen itself
inline constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x80;  // plain memory, as without caps

inline constexpr DWORD DDPF_RGB = 0x40;

// Blt flags.
inline constexpr DWORD DDBLT_COLORFILL = 0x400;
inline constexpr DWORD DDBLT_KEYSRC = 0x8000;

// SetColorKey kinds.
inline constexpr DWORD DDCKEY_SRCBLT = 0x8;

// Results.
inline constexpr HRESULT DD_OK = 0;
inline constexpr HRESULT DDERR_GENERIC = E_FAIL;
inline constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
inline constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
inline constexpr HRESULT DDERR_INCOMPATIBLEPRIMARY = static_cast<HRESULT>(0x8876005Fu);
inline constexpr HRESULT DDERR_INVALIDCAPS = static_cast<HRESULT>(0x88760064u);
inline constexpr HRESULT DDERR_INVALIDOBJECT = static_cast<HRESULT>(0x88760082u);
inline constexpr HRESULT DDERR_INVALIDPIXELFORMAT = static_cast<HRESULT>(0x88760091u);
inline constexpr HRESULT DDERR_INVALIDRECT = static_cast<HRESULT>(0x88760096u);
inline constexpr HRESULT DDERR_NOALPHAHW = static_cast<HRESULT>(0x887600B4u);
inline constexpr HRESULT DDERR_NOCOOPERATIVELEVELSET = static_cast<HRESULT>(0x887600D4u);
inline constexpr HRESULT DDERR_NOFLIPHW = static_cast<HRESULT>(0x887600E6u);
inline constexpr HRESULT DDERR_NOOVERLAYHW = static_cast<HRESULT>(0x88760104u);
inline constexpr HRESULT DDERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017Cu);
inline constexpr HRESULT DDERR_SURFACEBUSY = static_cast<HRESULT>(0x887601AEu);  // locked or its DC is out
inline constexpr HRESULT DDERR_SURFACELOST = static_cast<HRESULT>(0x887601C2u);
inline constexpr HRESULT DDERR_WASSTILLDRAWING = static_cast<HRESULT>(0x8876021Cu);
inline constexpr HRESULT DDERR_PRIMARYSURFACEALREADYEXISTS = static_cast<HRESULT>(0x88760234u);
inline constexpr HRESULT DDERR_NOTLOCKED = static_cast<HRESULT>(0x88760248u);

struct IDirectDrawSurface;

// The display object. SetCooperativeLevel must succeed before CreateSurface
// (DDERR_NOCOOPERATIVELEVELSET otherwise). One primary surface exists at a
// time (DDERR_PRIMARYSURFACEALREADYEXISTS for a second).
struct IDirectDraw : IUnknown {
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  // dwWidth, dwHeight, lPitch and the pixel format of the device screen.
  virtual HRESULT GetDisplayMode(DDSURFACEDESC* description) = 0;
  // Caps with DDSCAPS_PRIMARYSURFACE: the device screen. Otherwise DDSD_WIDTH
  // and DDSD_HEIGHT (both required, each 1 to 16384) give an off-screen
  // surface, zero-filled. `outer` must be null.
  virtual HRESULT CreateSurface(DDSURFACEDESC* description, IDirectDrawSurface** surface,
                                IUnknown* outer) = 0;

 protected:
  ~IDirectDraw() override = default;
};

// A surface. Whatever changes the primary surface (a blit onto it, Unlock,
// ReleaseDC) is presented at once. Blits, Lock and GetDC on a lost surface (as destination or
// source) return DDERR_SURFACELOST until Restore. A surface whose DC is out
// or that is locked refuses blits, Lock and GetDC with DDERR_SURFACEBUSY.
struct IDirectDrawSurface : IUnknown {
  // Gives a lost surface its memory back (cleared); DD_OK also when not lost.
  virtual HRESULT Restore() = 0;
  // Null rectangles mean the whole surface. DDBLT_COLORFILL fills `dest` with
  // effects->dwFillColor (source ignored). Otherwise `sourceRect` of `source`
  // is copied to `dest`, nearest-neighbour scaled when the sizes differ;
  // DDBLT_KEYSRC leaves out source pixels equal to the source's key. A
  // destination reaching outside the surface is clipped, the source cut in
  // proportion; a source outside its surface, an empty or inverted rectangle
  // or a destination wholly outside gives DDERR_INVALIDRECT and draws nothing.
  virtual HRESULT Blt(RECT* dest, IDirectDrawSurface* source, RECT* sourceRect, DWORD flags,
                      DDBLTFX* effects) = 0;
  // As Blt without flags, blended: destination = source × f + destination ×
  // (1 − a), where a = alpha / 255 and f = a × colour factor / 255 per channel.
  // Rectangles are checked and clipped as for Blt. `effects` is required.
  virtual HRESULT AlphaBlt(RECT* dest, IDirectDrawSurface* source, RECT* sourceRect, DWORD flags,
                           DDALPHABLTFX* effects) = 0;
  // Only DDCKEY_SRCBLT. A null key removes the key.
  virtual HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key) = 0;
  // A GDI context drawing into the surface, until ReleaseDC.
  virtual HRESULT GetDC(HDC* dc) = 0;
  virtual HRESULT ReleaseDC(HDC dc) = 0;
  // A null `rect` is the whole surface; otherwise lpSurface points at the
  // rectangle's top-left pixel (DDERR_INVALIDRECT outside the surface). Fills
  // lpSurface, lPitch, the size and the pixel format; until Unlock.
  virtual HRESULT Lock(RECT* rect, DDSURFACEDESC* description, DWORD flags, HANDLE event) = 0;
  virtual HRESULT Unlock(RECT* rect) = 0;
  // dwWidth, dwHeight, lPitch, the caps and the pixel format.
  virtual HRESULT GetSurfaceDesc(DDSURFACEDESC* description) = 0;

 protected:
  ~IDirectDrawSurface() override = default;
};

using LPDIRECTDRAW = IDirectDraw*;
using LPDIRECTDRAWSURFACE = IDirectDrawSurface*;
using LPDDSURFACEDESC = DDSURFACEDESC*;

// `guid` and `outer` must be null. The object holds one reference.
DEVICE_API HRESULT DirectDrawCreate(GUID* guid, IDirectDraw** object, IUnknown* outer);
