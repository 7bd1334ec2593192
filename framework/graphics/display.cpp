// The display: the DirectDraw object, the primary surface and the back buffer
// that every frame is drawn into, erased and copied to the screen, and the
// restore pass that gives lost surfaces their memory and pictures back.
#include <cstring>

#include "graphics/display_state.h"

IDirectDraw* gDirectDraw = nullptr;
IDirectDrawSurface* gPrimarySurface = nullptr;
IDirectDrawSurface* gBackBuffer = nullptr;
DWORD gEraseColor = 0;
int32_t gScreenWidth = 0;
int32_t gScreenHeight = 0;
std::vector<DDImage*> gImageRegistry;

namespace {

constexpr DWORD kRestoredEraseColor = 0x00010101;
constexpr COLORREF kBackBufferKey = 0x00FF00FF;
// A lost surface is restored and the copy tried again this many times in all
// before the frame is given up, so a surface that stays lost cannot hold the
// game's thread.
constexpr int kFlipAttempts = 4;

struct PrimaryFailureText {
  HRESULT result;
  const wchar_t* text;
};

constexpr PrimaryFailureText kPrimaryFailureTexts[] = {
    {DDERR_NOFLIPHW, L"Display Driver doesn't support flipping surfaces."},
    {DDERR_INCOMPATIBLEPRIMARY, L"DDERR_INCOMPATIBLEPRIMARY"},
    {DDERR_INVALIDCAPS, L"DDERR_INVALIDCAPS"},
    {DDERR_INVALIDOBJECT, L"DDERR_INVALIDOBJECT"},
    {DDERR_INVALIDPARAMS, L"DDERR_INVALIDPARAMS"},
    {DDERR_INVALIDPIXELFORMAT, L"DDERR_INVALIDPIXELFORMAT"},
    {DDERR_NOALPHAHW, L"DDERR_NOALPHAHW"},
    {DDERR_NOCOOPERATIVELEVELSET, L"DDERR_NOCOOPERATIVELEVELSET"},
    {DDERR_NOOVERLAYHW, L"DDERR_NOOVERLAYHW"},
    {DDERR_OUTOFMEMORY, L"DDERR_OUTOFMEMORY"},
    {DDERR_OUTOFVIDEOMEMORY, L"DDERR_OUTOFVIDEOMEMORY"},
    {DDERR_PRIMARYSURFACEALREADYEXISTS, L"DDERR_PRIMARYSURFACEALREADYEXISTS"},
};

const wchar_t* primaryFailureText(HRESULT result) {
  for (const PrimaryFailureText& entry : kPrimaryFailureTexts)
    if (entry.result == result) return entry.text;
  return L"CreateSurface for Front Buffer failed!";
}

template <typename T>
void release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// What an earlier set-up (failed, or not torn down) left behind.
void releaseDisplayObjects() {
  release(gPrimarySurface);
  release(gBackBuffer);
  release(gDirectDraw);
}

// The restore pass leaves the back buffer alone, so a lost back buffer would
// fail every copy after it; it is given its memory back first, so that the
// pass keys it again. Its picture is gone: that frame shows what it holds.
void restoreForPresenting() {
  gBackBuffer->Restore();
  RestoreSurfaces();
}

int fail(const wchar_t* text) {
  showError(text);
  return -1;
}

}  // namespace

int DirectDrawInit(HWND window) {
  releaseDisplayObjects();
  if (DirectDrawCreate(nullptr, &gDirectDraw, nullptr) != DD_OK) return fail(L"DirectDrawCreate failed!");
  if (gDirectDraw->SetCooperativeLevel(window, 0) != DD_OK) return fail(L"Could not set Cooperative Level!");

  DDSURFACEDESC mode = zeroedDescription();
  if (gDirectDraw->GetDisplayMode(&mode) != DD_OK) {
    showError(L"Could not get display mode info!");
    mode = zeroedDescription();
  }
  gScreenWidth = static_cast<int32_t>(mode.dwWidth);
  gScreenHeight = static_cast<int32_t>(mode.dwHeight);

  DDSURFACEDESC description = zeroedDescription();
  description.dwFlags = DDSD_CAPS;
  description.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  if (gDirectDraw->CreateSurface(&description, &gPrimarySurface, nullptr) != DD_OK) {
    HRESULT second = gDirectDraw->CreateSurface(&description, &gPrimarySurface, nullptr);
    if (second != DD_OK) return fail(primaryFailureText(second));
  }

  // The same record: its caps stay, but without DDSD_CAPS none are requested.
  description.dwFlags = DDSD_HEIGHT | DDSD_WIDTH;
  description.dwHeight = static_cast<DWORD>(gScreenHeight);
  description.dwWidth = static_cast<DWORD>(gScreenWidth);
  if (gDirectDraw->CreateSurface(&description, &gBackBuffer, nullptr) != DD_OK)
    return fail(L"CreateSurface for Back Buffer failed!");

  if (RestoreSurfaces() < 0) return fail(L"RestoreSurfaces Failed!");
  return 0;
}

void DirectDrawDeInit() {
  gImageRegistry.clear();
  releaseDisplayObjects();
}

void EraseScreen() {
  if (!gBackBuffer) return;
  DDBLTFX effects;
  std::memset(&effects, 0, sizeof effects);
  effects.dwSize = sizeof effects;
  effects.dwFillColor = gEraseColor;
  gBackBuffer->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &effects);
}

void FlipScreen() {
  if (!gPrimarySurface || !gBackBuffer) return;
  RECT screen = {0, 0, gScreenWidth, gScreenHeight};
  for (int attempt = 1;; ++attempt) {
    RECT dest = screen;
    RECT source = screen;
    HRESULT result = gPrimarySurface->Blt(&dest, gBackBuffer, &source, 0, nullptr);
    if (result != DDERR_SURFACELOST && result != DDERR_WASSTILLDRAWING) return;
    if (attempt == kFlipAttempts) return;
    if (result == DDERR_SURFACELOST) restoreForPresenting();
  }
}

LONG DDgetDC(HDC* dc) {
  if (!gBackBuffer) return DDERR_INVALIDOBJECT;
  return gBackBuffer->GetDC(dc);
}

void DDreleaseDC(HDC dc) {
  if (gBackBuffer) gBackBuffer->ReleaseDC(dc);
}

int RestoreSurfaces() {
  if (!gPrimarySurface || gPrimarySurface->Restore() != DD_OK) return -1;
  for (DDImage* image : gImageRegistry)
    if (image->restore() < 0) return -1;
  gEraseColor = kRestoredEraseColor;
  if (setSourceColorKey(gBackBuffer, kBackBufferKey) < 0) return -1;
  return 0;
}
