// SHLoadImageFile: a picture file into a GDI bitmap in the display's format.
#include <device/options.h>
#include <device/shell_images.h>

#include "core/api_call.h"
#include "gdi/gdi_objects.h"
#include "imaging/decode.h"

namespace {

// Loads a picture file at the display's depth and lets a new GDI bitmap take over its rows. A
// failed load, or sizes that adoptPixels refuses, gives a null handle, which the recorded call
// returns.
HBITMAP loadBitmap(LPCWSTR file) {
  device::imaging::Picture picture;
  if (!device::imaging::loadImageFile(file, device::options().depth, picture)) return nullptr;
  return device::gdi::adoptPixels(picture.width, picture.height, picture.bitsPerPixel,
                                  std::move(picture.pixels));
}

}  // namespace

HBITMAP SHLoadImageFile(LPCWSTR file) {
  return device::api::call(
      "SHLoadImageFile", device::gdi::traceName, [&] { return loadBitmap(file); },
      [&] { return device::quoted(file); });
}
