// The Imaging API: a reference-counted factory (a COM class) whose images
// decode once and draw themselves into a GDI context, scaled.
#include <atomic>
#include <new>

#include <device/imaging.h>
#include <device/options.h>

#include "core/trace.h"
#include "ddraw/blit.h"
#include "gdi/gdi_objects.h"
#include "imaging/decode.h"

namespace device::imaging {
namespace {

// Shared by the factory and its images: real counts, the last Release deletes.
template <typename Interface>
class Counted : public Interface {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  HRESULT answer(REFIID iid, const IID& own, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IUnknown) && !(iid == own)) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<Interface*>(this);
    return S_OK;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

class Image final : public Counted<IImage> {
 public:
  explicit Image(Picture&& p) : picture_(std::move(p)) {}
  HRESULT QueryInterface(REFIID iid, void** object) override { return answer(iid, IID_IImage, object); }

  HRESULT GetImageInfo(ImageInfo* info) override {
    HRESULT hr = S_OK;
    if (auto f = fault("GetImageInfo"))
      hr = static_cast<HRESULT>(*f);
    else if (!info)
      hr = E_POINTER;
    else
      *info = ImageInfo{static_cast<UINT>(picture_.width), static_cast<UINT>(picture_.height),
                        static_cast<UINT>(picture_.bitsPerPixel)};
    if (tracing()) traceCall("GetImageInfo", "", hresult(hr));
    return hr;
  }

  HRESULT Draw(HDC dc, const RECT* dest, const RECT* source) override {
    HRESULT hr;
    if (auto f = fault("Draw"))
      hr = static_cast<HRESULT>(*f);
    else
      hr = draw(dc, dest, source);
    if (tracing()) {
      std::string d = dest ? "{" + std::to_string(dest->left) + "," + std::to_string(dest->top) + "," +
                                 std::to_string(dest->right) + "," + std::to_string(dest->bottom) + "}"
                           : std::string("NULL");
      traceCall("Draw", gdi::traceName(dc) + ", " + d + ", " + (source ? "rect" : "NULL"), hresult(hr));
    }
    return hr;
  }

 private:
  HRESULT draw(HDC dc, const RECT* dest, const RECT* source) {
    DeviceDC* d = gdi::asDC(dc);
    if (!d || !dest) return E_INVALIDARG;
    if (dest->left == dest->right || dest->top == dest->bottom) return S_OK;  // nothing to draw
    PixelView to = gdi::target(*d);
    if (!to.pixels) return E_FAIL;
    PixelView from{picture_.pixels.data(), picture_.width, picture_.height, picture_.pitch,
                   picture_.bitsPerPixel};
    gfx::BlitPlan plan;
    gfx::RectCheck check = gfx::planBlit(to, dest, from, source, plan);
    if (check == gfx::RectCheck::Invalid) return E_INVALIDARG;
    if (check == gfx::RectCheck::Ok) gfx::copy(to, from, plan, nullptr);
    return S_OK;
  }

  Picture picture_;
};

class Factory final : public Counted<IImagingFactory> {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    return answer(iid, IID_IImagingFactory, object);
  }

  HRESULT CreateImageFromFile(LPCWSTR file, IImage** image) override {
    HRESULT hr = S_OK;
    if (image) *image = nullptr;
    if (auto f = fault("CreateImageFromFile")) {
      hr = static_cast<HRESULT>(*f);
    } else if (!image) {
      hr = E_POINTER;
    } else {
      Picture picture;
      if (!loadImageFile(file, device::options().depth, picture)) {
        hr = E_FAIL;
      } else {
        *image = new (std::nothrow) Image(std::move(picture));
        hr = *image ? S_OK : E_OUTOFMEMORY;
      }
    }
    if (tracing()) traceCall("CreateImageFromFile", quoted(file), hresult(hr));
    return hr;
  }
};

IUnknown* createFactory() {
  return new (std::nothrow) Factory;
}

const bool kRegistered = (registerComClass(CLSID_ImagingFactory, &createFactory), true);

}  // namespace
}  // namespace device::imaging
