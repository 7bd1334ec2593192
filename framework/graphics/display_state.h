// Kelvara's module-wide graphics state and the display helpers the image and
// text code share. There is one display per process; everything here starts
// zero or null when the library is loaded.
#pragma once

#include <cstring>
#include <vector>

#include <device/ddraw.h>
#include <kelvara.h>

extern IDirectDraw* gDirectDraw;
extern IDirectDrawSurface* gPrimarySurface;
// Off-screen surface of the screen's size: the target of every draw.
extern IDirectDrawSurface* gBackBuffer;
// A raw pixel value of the back buffer's format, not a colour.
extern DWORD gEraseColor;
extern int32_t gScreenWidth;
extern int32_t gScreenHeight;
// Every live DDImage in order of construction, for the restore pass. It does
// not own them; a DDImage leaves it when deleted.
extern std::vector<DDImage*> gImageRegistry;

// A zeroed surface description with its size field set, as every call that
// takes one is given it.
inline DDSURFACEDESC zeroedDescription() {
  DDSURFACEDESC description;
  std::memset(&description, 0, sizeof description);
  description.dwSize = sizeof description;
  return description;
}

// The restore pass: the primary surface, then every registered image in order
// (stopping at the first failure), then the erase value and the back buffer's
// key. 0, or -1.
int RestoreSurfaces();

// The raw value `surface` stores for `color`, found by writing it into the
// top-left pixel (which is put back); 0xFFFFFFFF when it cannot be found out.
DWORD surfacePixelValue(IDirectDrawSurface* surface, COLORREF color);
// Makes that value the surface's source colour key; SetColorKey's result.
HRESULT setSourceColorKey(IDirectDrawSurface* surface, COLORREF color);

// A message box with no owner, captioned "Error", with an OK button; returns
// when the user has closed it.
void showError(const wchar_t* text);
