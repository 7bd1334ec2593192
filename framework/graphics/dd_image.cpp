// DDImage: a picture file converted once into an off-screen surface keyed on
// black, drawn onto the back buffer with one blit per call, and rebuilt from
// its file by the restore pass.
#include <algorithm>
#include <cwchar>

#include <device/files.h>
#include <device/gdi.h>
#include <device/shell_images.h>

#include "graphics/display_state.h"
#include "graphics/rect_math.h"

namespace {

constexpr COLORREF kTransparent = 0x00000000;
constexpr DWORD kImageCaps = DDSCAPS_OFFSCREENPLAIN;
constexpr int kLoadMessageSize = 128;

// Copies `text` into `buffer` of `size` characters, cutting it to fit.
void copyBounded(wchar_t* buffer, size_t size, const wchar_t* text) {
  buffer[0] = L'\0';
  if (!text) return;
  size_t length = wcsnlen(text, size - 1);
  wmemcpy(buffer, text, length);
  buffer[length] = L'\0';
}

// The message is cut to its buffer when the path is long.
void showLoadFailure(const wchar_t* path) {
  wchar_t message[kLoadMessageSize];
  wsprintfW(message, L"Could not load image file: %s", path);
  showError(message);
}

// Copies the bitmap's rectangle x, y, w, h onto the whole surface, scaled; a
// w or h of 0 stands for the bitmap's width or height.
HRESULT copyBitmapToSurface(IDirectDrawSurface* surface, HBITMAP bitmap, int x, int y, int w, int h) {
  if (!bitmap || !surface) return E_FAIL;
  HDC memory = CreateCompatibleDC(nullptr);
  if (!memory) {
    showError(L"CreateCompatibleDC failed!");
    return E_FAIL;
  }
  HGDIOBJ previous = SelectObject(memory, bitmap);
  BITMAP record = {};
  GetObject(bitmap, sizeof record, &record);
  if (w == 0) w = record.bmWidth;
  if (h == 0) h = record.bmHeight;

  DDSURFACEDESC description = zeroedDescription();
  description.dwFlags = DDSD_HEIGHT | DDSD_WIDTH;
  surface->GetSurfaceDesc(&description);

  HDC target = nullptr;
  HRESULT result = surface->GetDC(&target);
  if (result == DD_OK) {
    BOOL copied = StretchBlt(target, 0, 0, static_cast<int>(description.dwWidth),
                             static_cast<int>(description.dwHeight), memory, x, y, w, h, SRCCOPY);
    result = copied ? S_OK : E_FAIL;
    surface->ReleaseDC(target);
  }
  SelectObject(memory, previous);
  DeleteDC(memory);
  return result;
}

RECT rect(int left, int top, int right, int bottom) {
  return RECT{left, top, right, bottom};
}

// One frame of a strip: the columns [frame * frameWidth, (frame + 1) * frameWidth).
// Frames outside the strip become rectangles the blit refuses, not overflows.
RECT frameSource(int frame, int frameWidth, int height) {
  int64_t left = int64_t{frame} * frameWidth;
  return rect(clampToLong(left), 0, clampToLong(left + frameWidth), height);
}

void blendRecord(DDALPHABLTFX& record, int alpha) {
  record.dwSize = sizeof record;
  record.ddargbScaleFactors = DDARGB{255, 255, 255, static_cast<BYTE>(alpha & 0xFF)};
  record.dwFillColor = 0x00FFFFFF;
}

}  // namespace

DDImage::DDImage(const wchar_t* file) : path{}, surface(nullptr), width(0), height(0) {
  copyBounded(path, MAX_PATH, file);
  HBITMAP bitmap = SHLoadImageFile(path);
  if (!bitmap) showLoadFailure(path);

  // Without a bitmap the record stays zero, and so does the size.
  BITMAP record = {};
  GetObject(bitmap, sizeof record, &record);
  width = record.bmWidth;
  height = record.bmHeight;

  DDSURFACEDESC description = zeroedDescription();
  description.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  description.ddsCaps.dwCaps = kImageCaps;
  description.dwWidth = static_cast<DWORD>(width);
  description.dwHeight = static_cast<DWORD>(height);
  if (!gDirectDraw || gDirectDraw->CreateSurface(&description, &surface, nullptr) != DD_OK) {
    surface = nullptr;
    showError(L"CreateSurface for image failed!");
  }

  if (surface) surface->Restore();
  if (copyBitmapToSurface(surface, bitmap, 0, 0, width, height) != S_OK)
    showError(L"Could not copy image file!");
  if (surface) setSourceColorKey(surface, kTransparent);
  gImageRegistry.push_back(this);
  DeleteObject(bitmap);
}

DDImage::~DDImage() {
  auto entry = std::find(gImageRegistry.begin(), gImageRegistry.end(), this);
  if (entry != gImageRegistry.end()) gImageRegistry.erase(entry);
  if (surface) surface->Release();
}

int DDImage::restore() {
  if (!surface || surface->Restore() != DD_OK) return -1;
  HBITMAP bitmap = SHLoadImageFile(path);
  if (copyBitmapToSurface(surface, bitmap, 0, 0, width, height) != S_OK) {
    showError(L"Could not copy image file!");
    DeleteObject(bitmap);
    return -1;
  }
  HRESULT key = setSourceColorKey(surface, kTransparent);
  DeleteObject(bitmap);
  return key < 0 ? -1 : 0;
}

namespace {

// The one blit every opaque or keyed draw makes. A picture or a rectangle as
// wide as the screen (or wider) is copied opaque; anything narrower keeps
// black out.
void keyedBlt(IDirectDrawSurface* surface, RECT dest, RECT source, int opaqueWhenAtLeast) {
  if (!surface || !gBackBuffer) return;
  DWORD flags = opaqueWhenAtLeast < gScreenWidth ? DDBLT_KEYSRC : 0;
  gBackBuffer->Blt(&dest, surface, &source, flags, nullptr);
}

void blendBlt(IDirectDrawSurface* surface, RECT dest, RECT source, int alpha) {
  if (!surface || !gBackBuffer) return;
  DDALPHABLTFX record;
  blendRecord(record, alpha);
  gBackBuffer->AlphaBlt(&dest, surface, &source, 0, &record);
}

}  // namespace

void DDImage::draw(int x, int y, int w, int h) {
  keyedBlt(surface, rect(x, y, edge(x, w), edge(y, h)), rect(0, 0, width, height), width);
}

void DDImage::draw(int left, int top, int right, int bottom, int x, int y, int w, int h) {
  keyedBlt(surface, rect(x, y, edge(x, w), edge(y, h)), rect(left, top, right, bottom), h);
}

void DDImage::drawFrame(int frame, int x, int y, int frameWidth, int h) {
  keyedBlt(surface, rect(x, y, edge(x, frameWidth), edge(y, h)), frameSource(frame, frameWidth, height), h);
}

void DDImage::alphaDraw(int x, int y, int w, int h, int alpha) {
  blendBlt(surface, rect(x, y, edge(x, w), edge(y, h)), rect(0, 0, width, height), alpha);
}

void DDImage::alphaDraw(int left, int top, int right, int bottom, int x, int y, int w, int h, int alpha) {
  blendBlt(surface, rect(x, y, edge(x, w), edge(y, h)), rect(left, top, right, bottom), alpha);
}

void DDImage::alphaDrawFrame(int frame, int x, int y, int frameWidth, int h, int alpha) {
  blendBlt(surface, rect(x, y, edge(x, frameWidth), edge(y, h)), frameSource(frame, frameWidth, height),
           alpha);
}
