// The DirectDraw object: cooperative level, the display mode of the device
// screen, and surface creation; DirectDrawCreate; and the graphics test hooks.
#include <new>

#include <device/ddraw.h>
#include <device/options.h>
#include <device/testing.h>

#include "core/api_call.h"
#include "core/screen.h"
#include "ddraw/surface.h"
#include "gdi/gdi_objects.h"

namespace device::ddraw {
namespace {

// Entry points hand their work to api::call as one lambda and the text of their arguments as
// another. An object starts with one reference, needs SetCooperativeLevel before CreateSurface can
// succeed, and deletes itself on the last Release. Display facts come from device::screen(), or
// from the options while that has no pixels, and the surfaces themselves are made and tracked by
// Surface. The counter here is shared by all objects: constructor and destructor keep it in step,
// and a test hook reads it.
int gLiveObjects = 0;

class DirectDraw final : public IDirectDraw {
 public:
  DirectDraw() { ++gLiveObjects; }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // IUnknown is the one interface answered; for other ids the output stays null and no reference
    // is taken.
    if (!(iid == IID_IUnknown)) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IUnknown*>(this);
    return S_OK;
  }

  ULONG AddRef() override { return ++refs_; }

  // The count is kept in a local because refs_ is gone after the delete, and the call is recorded
  // while the object still exists.
  ULONG Release() override {
    ULONG left = --refs_;
    api::record("Release", left, decimal, [] { return "DirectDraw"; });
    if (left == 0) delete this;
    return left;
  }

  // Accepts any window and flags. Nothing resets cooperative_, so one call is enough for the
  // object's lifetime.
  HRESULT SetCooperativeLevel(HWND, DWORD flags) override {
    return api::call(
        "SetCooperativeLevel", hresult,
        [&] {
          cooperative_ = true;
          return DD_OK;
        },
        [&] { return "dwFlags=" + hex(flags); });
  }

  HRESULT GetDisplayMode(DDSURFACEDESC* description) override {
    return api::call(
        "GetDisplayMode", hresult, [&] { return displayMode(description); },
        [&](HRESULT hr) {
          // The description may be null or of the wrong size on failure, so its fields are read
          // only after DD_OK.
          return hr == DD_OK ? args("dwWidth=" + decimal(description->dwWidth),
                                    "dwHeight=" + decimal(description->dwHeight))
                             : std::string();
        });
  }

  HRESULT CreateSurface(DDSURFACEDESC* description, IDirectDrawSurface** surface, IUnknown* outer) override {
    HRESULT hr = api::call(
        "CreateSurface", hresult, [&] { return create(description, surface, outer); },
        [&] { return createArgs(description); });
    // create returns early on many paths without touching the output, so every failure is turned
    // into a null pointer here.
    if (surface && hr != DD_OK) *surface = nullptr;
    return hr;
  }

 private:
  // Private, so outside code cannot delete the object and has to go through Release.
  ~DirectDraw() override { --gLiveObjects; }

  // Runs on unchecked input, hence the null test. Width and height are printed only when their
  // flags declare them; the caps are printed as given, although create ignores them without
  // DDSD_CAPS.
  static std::string createArgs(const DDSURFACEDESC* description) {
    if (!description) return {};
    std::string text =
        args("dwFlags=" + hex(description->dwFlags), "dwCaps=" + hex(description->ddsCaps.dwCaps));
    if (description->dwFlags & DDSD_WIDTH) text += ", dwWidth=" + decimal(description->dwWidth);
    if (description->dwFlags & DDSD_HEIGHT) text += ", dwHeight=" + decimal(description->dwHeight);
    return text;
  }

  static HRESULT displayMode(DDSURFACEDESC* description) {
    // The caller must fill in dwSize beforehand; describeMode leaves that field alone.
    if (!description || description->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
    describeMode(*description);
    return DD_OK;
  }

  static void describeMode(DDSURFACEDESC& d) {
    PixelView screen = device::screen();
    const Options& o = device::options();
    bool running = screen.pixels != nullptr;
    d.dwFlags = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
    d.dwWidth = static_cast<DWORD>(running ? screen.width : o.screenWidth);
    d.dwHeight = static_cast<DWORD>(running ? screen.height : o.screenHeight);
    // An options depth other than 32 counts as 16 bits. Without a screen, a width of 640 then
    // gives a pitch of 640 * 2 = 1280 bytes, while a running screen reports its own pitch.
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
    // Without DDSD_CAPS the caps field may hold garbage, so it counts as 0 and the request becomes
    // an offscreen surface.
    const DWORD caps = (flags & DDSD_CAPS) ? description->ddsCaps.dwCaps : 0;
    Surface* created = nullptr;
    if (caps & DDSCAPS_PRIMARYSURFACE) {
      // Tested before the screen, so a second primary gets its own error even when no screen is
      // running.
      if (Surface::primaryExists()) return DDERR_PRIMARYSURFACEALREADYEXISTS;
      if (!device::screen().pixels) return DDERR_GENERIC;
      created = Surface::createPrimary();
    } else {
      // Both flags are required: with only one set, the masked value differs from the pair.
      if ((flags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT)) return DDERR_INVALIDPARAMS;
      // The fields are unsigned, so a width of -1 arrives as 4294967295 and fails the upper bound;
      // what passes fits the int casts below.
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

  // The creator's reference, handed to the caller of DirectDrawCreate without an AddRef.
  ULONG refs_ = 1;
  bool cooperative_ = false;
};

}  // namespace
}  // namespace device::ddraw

namespace device::ddraw {
namespace {

// Only the default device without aggregation is offered, so guid and outer must be null. The
// nothrow new turns exhausted memory into an error code instead of an exception.
HRESULT createDirectDraw(const GUID* guid, IDirectDraw** object, const IUnknown* outer) {
  if (!object || guid || outer) return DDERR_INVALIDPARAMS;
  *object = new (std::nothrow) DirectDraw;
  return *object ? DD_OK : DDERR_OUTOFMEMORY;
}

}  // namespace
}  // namespace device::ddraw

HRESULT DirectDrawCreate(GUID* guid, IDirectDraw** object, IUnknown* outer) {
  HRESULT hr = device::api::call(
      "DirectDrawCreate", device::hresult,
      [&] { return device::ddraw::createDirectDraw(guid, object, outer); }, device::api::noArgs);
  if (object && hr != DD_OK) *object = nullptr;
  return hr;
}

namespace device::testing {

// A pointer that find does not recognise is ignored.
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
