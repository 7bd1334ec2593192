// The Imaging API: a COM factory that decodes .bmp and .jpg files into
// reference-counted images, which draw themselves into a GDI context.
// The factory is created with CoCreateInstance(CLSID_ImagingFactory, NULL,
// CLSCTX_INPROC_SERVER, IID_IImagingFactory, &factory).
#pragma once

#include <device/com.h>
#include <device/types.h>

inline constexpr CLSID CLSID_ImagingFactory = {
    0x327ABDA8, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr IID IID_IImagingFactory = {
    0x327ABDA7, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr IID IID_IImage = {
    0x327ABDA9, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

struct ImageInfo {
  UINT Width;
  UINT Height;
  UINT BitsPerPixel;  // of the decoded pixels: the display's depth
};

struct IImage : IUnknown {
  virtual HRESULT GetImageInfo(ImageInfo* info) = 0;
  // The `source` rectangle (null: the whole picture) scaled into `dest`,
  // nearest-neighbour, clipped to the context's drawing area. An empty
  // destination draws nothing and succeeds.
  virtual HRESULT Draw(HDC dc, const RECT* dest, const RECT* source) = 0;

 protected:
  ~IImage() override = default;
};

struct IImagingFactory : IUnknown {
  // A decoded picture with one reference, or a failure (E_FAIL for a file
  // that is missing, truncated or not a picture; *image null).
  virtual HRESULT CreateImageFromFile(LPCWSTR file, IImage** image) = 0;

 protected:
  ~IImagingFactory() override = default;
};
