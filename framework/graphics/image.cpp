// Image: a picture decoded and drawn by the imaging component, through one
// imaging factory that the live Image objects share.
#include <device/imaging.h>

#include <kelvara.h>

#include "graphics/rect_math.h"

IImagingFactory* gImagingFactory = nullptr;

namespace {

// Images holding a reference to gImagingFactory. An Image holds one exactly
// while it holds a picture; the last one gives the factory up, and the next
// Image makes it again.
int gImagingFactoryHolders = 0;

bool takeFactory() {
  if (gImagingFactory) {
    gImagingFactory->AddRef();
  } else {
    void* factory = nullptr;
    if (CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                         &factory) != S_OK ||
        !factory)
      return false;
    gImagingFactory = static_cast<IImagingFactory*>(factory);
  }
  ++gImagingFactoryHolders;
  return true;
}

void giveFactoryBack() {
  gImagingFactory->Release();
  if (--gImagingFactoryHolders == 0) gImagingFactory = nullptr;
}

}  // namespace

Image::Image(const wchar_t* file) : image(nullptr), width(0), height(0) {
  if (!takeFactory()) return;
  gImagingFactory->CreateImageFromFile(file, &image);
  if (!image) {
    giveFactoryBack();
    return;
  }
  ImageInfo info = {};
  if (FAILED(image->GetImageInfo(&info))) return;
  width = static_cast<int32_t>(info.Width);
  height = static_cast<int32_t>(info.Height);
}

Image::~Image() {
  if (!image) return;
  image->Release();
  giveFactoryBack();
}

void Image::Draw(HDC dc, int x, int y, int w, int h) {
  if (!image) return;
  RECT dest = {x, y, edge(x, w), edge(y, h)};
  image->Draw(dc, &dest, nullptr);
}

void Image::Draw(HDC dc, int x, int y) {
  Draw(dc, x, y, width, height);
}
