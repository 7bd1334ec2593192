// The DirectDraw object: cooperative level, the display mode of the device
// screen, and surface creation; DirectDrawCreate; and the graphics test hooks.
#include <new>

#include <device/ddraw.h>
#include <device/graphics_testing.h>
#include <device/options.h>

#include "core/screen.h"
#include "core/trace.h"
#include "ddraw/surface.h"
#include "gdi/gdi_objects.h"

namespace device::ddraw {
namespace {

int gLiveObjects = 0;

class DirectDraw final : public IDirectDraw {
 public:
  DirectDraw() { ++gLiveObjects; }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IUnknown)) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IUnknown*>(this);
    return S_OK;
  }

  ULONG AddRef() override { return ++refs_; }

  ULONG Release() override {
    ULONG left = --refs_;
    if (tracing()) traceCall("Release", "DirectDraw", std::to_string(left));
    if (left == 0) delete this;
    return left;
  }

  HRESULT SetCooperativeLevel(HWND, DWORD flags) override {
    HRESULT hr = DD_OK;
    if (auto f = fault("SetCooperativeLevel"))
      hr = static_cast<HRESULT>(*f);
    else
      cooperative_ = true;
    if (tracing()) traceCall("SetCooperativeLevel", "dwFlags=" + hex(flags), hresult(hr));
    return hr;
  }

  HRESULT GetDisplayMode(DDSURFACEDESC* description) override {
    HRESULT hr = DD_OK;
    if (auto f = fault("GetDisplayMode"))
      hr = static_cast<HRESULT>(*f);
    else if (!description || description->dwSize != sizeof(DDSURFACEDESC))
      hr = DDERR_INVALIDPARAMS;
    else
      describeMode(*description);
    if (tracing())
      traceCall("GetDisplayMode",
                hr == DD_OK ? "dwWidth=" + std::to_string(description->dwWidth) +
                                  ", dwHeight=" + std::to_string(description->dwHeight)
                            : std::string(),
                hresult(hr));
    return hr;
  }

  HRESULT CreateSurface(DDSURFACEDESC* description, IDirectDrawSurface** surface, IUnknown* outer) override {
    HRESULT hr;
    if (auto f = fault("CreateSurface"))
      hr = static_cast<HRESULT>(*f);
    else
      hr = create(description, surface, outer);
    if (surface && hr != DD_OK) *surface = nullptr;
    if (tracing()) {
      std::string args;
      if (description) {
        args = "dwFlags=" + hex(description->dwFlags) + ", dwCaps=" + hex(description->ddsCaps.dwCaps);
        if (description->dwFlags & DDSD_WIDTH) args += ", dwWidth=" + std::to_string(description->dwWidth);
        if (description->dwFlags & DDSD_HEIGHT) args += ", dwHeight=" + std::to_string(description->dwHeight);
      }
      traceCall("CreateSurface", args, hresult(hr));
    }
    return hr;
  }

 private:
  ~DirectDraw() override { --gLiveObjects; }

  static void describeMode(DDSURFACEDESC& d) {
    PixelView screen = device::screen();
    const Options& o = device::options();
    bool running = screen.pixels != nullptr;
    d.dwFlags = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
    d.dwWidth = static_cast<DWORD>(running ? screen.width : o.screenWidth);
    d.dwHeight = static_cast<DWORD>(running ? screen.height : o.screenHeight);
    int bits = running ? screen.bitsPerPixel : (o.depth == 32 ? 32 : 16);
    d.lPitch = running ? screen.pitch : static_cast<LONG>(d.dwWidth) * (bits / 8);
    d.ddpfPixelFormat = DDPIXELFORMAT{};
    d.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    d.ddpfPixelFormat.dwFlags = DDPF_RGB;
    d.ddpfPixelFormat.dwRGBBitCount = static_cast<DWORD>(bits);
    d.ddpfPixelFormat.dwRBitMask = bits == 32 ? 0x00FF0000 : 0xF800;
    d.ddpfPixelFormat.dwGBitMask = bits == 32 ? 0x0000FF00 : 0x07E0;
    d.ddpfPixelFormat.dwBBitMask = bits == 32 ? 0x000000FF : 0x001F;
  }

  HRESULT create(DDSURFACEDESC* description, IDirectDrawSurface** surface, IUnknown* outer) {
    if (!description || !surface || outer || description->dwSize != sizeof(DDSURFACEDESC))
      return DDERR_INVALIDPARAMS;
    if (!cooperative_) return DDERR_NOCOOPERATIVELEVELSET;
    const DWORD flags = description->dwFlags;
    const DWORD caps = (flags & DDSD_CAPS) ? description->ddsCaps.dwCaps : 0;
    Surface* created = nullptr;
    if (caps & DDSCAPS_PRIMARYSURFACE) {
      if (Surface::primaryExists()) return DDERR_PRIMARYSURFACEALREADYEXISTS;
      if (!device::screen().pixels) return DDERR_GENERIC;
      created = Surface::createPrimary();
    } else {
      if ((flags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT)) return DDERR_INVALIDPARAMS;
      if (description->dwWidth < 1 || description->dwHeight < 1 || description->dwWidth > 16384 ||
          description->dwHeight > 16384)
        return DDERR_INVALIDPARAMS;
      created = Surface::createOffscreen(static_cast<int>(description->dwWidth),
                                         static_cast<int>(description->dwHeight), caps);
    }
    if (!created) return DDERR_OUTOFMEMORY;
    *surface = created;
    return DD_OK;
  }

  ULONG refs_ = 1;
  bool cooperative_ = false;
};

}  // namespace
}  // namespace device::ddraw

HRESULT DirectDrawCreate(GUID* guid, IDirectDraw** object, IUnknown* outer) {
  HRESULT hr = DD_OK;
  if (auto f = device::fault("DirectDrawCreate")) {
    hr = static_cast<HRESULT>(*f);
  } else if (!object || guid || outer) {
    hr = DDERR_INVALIDPARAMS;
  } else {
    *object = new (std::nothrow) device::ddraw::DirectDraw;
    hr = *object ? DD_OK : DDERR_OUTOFMEMORY;
  }
  if (object && hr != DD_OK) *object = nullptr;
  device::traceCall("DirectDrawCreate", "", device::hresult(hr));
  return hr;
}

namespace device::testing {

void loseSurface(IDirectDrawSurface* surface) {
  if (ddraw::Surface* s = ddraw::Surface::find(surface)) s->lose();
}

void loseAllSurfaces() {
  ddraw::Surface::loseAll();
}
int liveSurfaces() {
  return ddraw::Surface::liveCount();
}
int liveDirectDrawObjects() {
  return ddraw::gLiveObjects;
}

}  // namespace device::testing
