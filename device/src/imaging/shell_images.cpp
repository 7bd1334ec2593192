// SHLoadImageFile: a picture file into a GDI bitmap in the display's format.
#include <device/options.h>
#include <device/shell_images.h>

#include "core/trace.h"
#include "gdi/gdi_objects.h"
#include "imaging/decode.h"

HBITMAP SHLoadImageFile(LPCWSTR file) {
  HBITMAP result = nullptr;
  if (!device::fault("SHLoadImageFile")) {
    device::imaging::Picture picture;
    if (device::imaging::loadImageFile(file, device::options().depth, picture))
      result = device::gdi::adoptPixels(picture.width, picture.height, picture.bitsPerPixel,
                                        std::move(picture.pixels));
  }
  if (device::tracing())
    device::traceCall("SHLoadImageFile", device::quoted(file), device::gdi::traceName(result));
  return result;
}
