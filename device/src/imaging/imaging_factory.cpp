// The Imaging API: a reference-counted factory (a COM class) whose images
// decode once and draw themselves into a GDI context, scaled.
#include <atomic>
#include <new>

#include <device/imaging.h>
#include <device/options.h>

#include "core/api_call.h"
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
  // The new count is kept in a local because refs_ is gone once the object has deleted itself.
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  // Hands out the object for IUnknown or its own interface, with a reference the caller must
  // release; for any other interface the caller's pointer is left null.
  HRESULT answer(REFIID iid, const IID& own, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IUnknown) && !(iid == own)) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<Interface*>(this);
    return S_OK;
  }

 private:
  // Starts at 1, the creator's reference, so createImage and createFactory hand out new objects
  // without AddRef.
  std::atomic<ULONG> refs_{1};
};

class Image final : public Counted<IImage> {
 public:
  explicit Image(Picture&& p) : picture_(std::move(p)) {}
  HRESULT QueryInterface(REFIID iid, void** object) override { return answer(iid, IID_IImage, object); }

  HRESULT GetImageInfo(ImageInfo* info) override {
    return api::call(
        "GetImageInfo", hresult,
        [&] {
          if (!info) return E_POINTER;
          *info = ImageInfo{static_cast<UINT>(picture_.width), static_cast<UINT>(picture_.height),
                            static_cast<UINT>(picture_.bitsPerPixel)};
          return S_OK;
        },
        api::noArgs);
  }

  HRESULT Draw(HDC dc, const RECT* dest, const RECT* source) override {
    return api::call(
        "Draw", hresult, [&] { return draw(dc, dest, source); },
        [&] { return args(gdi::traceName(dc), rectText(dest), source ? "rect" : "NULL"); });
  }

 private:
  HRESULT draw(HDC dc, const RECT* dest, const RECT* source) {
    DeviceDC* d = gdi::asDC(dc);
    if (!d || !dest) return E_INVALIDARG;
    // Only an exactly empty rectangle ends here; a reversed one, with left greater than right,
    // goes on to planBlit, which judges it.
    if (dest->left == dest->right || dest->top == dest->bottom) return S_OK;  // nothing to draw
    PixelView to = gdi::target(*d);
    if (!to.pixels) return E_FAIL;
    // The view points into picture_ without copying, so drawing repeatedly needs no second decode.
    PixelView from{picture_.pixels.data(), picture_.width, picture_.height, picture_.pitch,
                   picture_.bitsPerPixel};
    gfx::BlitPlan plan;
    gfx::RectCheck check = gfx::planBlit(to, dest, from, source, plan);
    if (check == gfx::RectCheck::Invalid) return E_INVALIDARG;
    // Any result besides Ok and Invalid counts as success with nothing drawn, and no rows are
    // reported as written.
    if (check != gfx::RectCheck::Ok) return S_OK;
    gfx::copy(to, from, plan, nullptr);
    // A surface's context must know the rows, or its next whole copy skips them.
    gdi::wrote(*d, plan.clipped.top, plan.clipped.bottom);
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
    // Cleared ahead of the recorded call, so a failure leaves the caller with null and not an old
    // pointer.
    if (image) *image = nullptr;
    return api::call(
        "CreateImageFromFile", hresult, [&] { return createImage(file, image); },
        [&] { return quoted(file); });
  }

 private:
  static HRESULT createImage(LPCWSTR file, IImage** image) {
    if (!image) return E_POINTER;
    Picture picture;
    // Decoding happens here, at the display's depth, so a bad file fails at creation and not at
    // the first Draw. The pixels are then moved into the image.
    if (!loadImageFile(file, device::options().depth, picture)) return E_FAIL;
    *image = new (std::nothrow) Image(std::move(picture));
    return *image ? S_OK : E_OUTOFMEMORY;
  }
};

IUnknown* createFactory() {
  return new (std::nothrow) Factory;
}

// The comma expression registers the class while statics are initialised; the value true merely
// gives the constant something to hold.
const bool kRegistered = (registerComClass(CLSID_ImagingFactory, &createFactory), true);

}  // namespace
}  // namespace device::imaging
