// Picture decoding. Both decoders read from memory: the file is read once,
// its header checked by hand, then the library decodes and the rows are
// converted into the device's pixel format.
#include "imaging/decode.h"

#include <SDL.h>
#include <SDL_image.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/trace.h"
#include "core/utf8.h"
#include "files/file_layers.h"
#include "files/regular_file.h"

namespace device::imaging {
namespace {

// Turns a .bmp or .jpg held in memory into a Picture of 16-bit 565 or 32-bit pixels. loadImageFile
// reads the file and passes its bytes to decodeImage, which picks a decoder by the leading bytes
// and empties the result when decoding fails. Both decoders check the claimed size before the
// pixel buffer is allocated. The pitch computed here must agree with gdi::Bitmap::pitchFor,
// because SHLoadImageFile hands the rows to a bitmap as they are: 3 pixels at 16 bits take 6
// bytes, rounded up to 8.
int rowPitch(int width, int bitsPerPixel) {
  return (width * (bitsPerPixel == 32 ? 4 : 2) + 3) & ~3;
}

// Both the sides and the area are limited: 16384 × 1024 just reaches kMaxPixels, while 16384 ×
// 16384 passes the side checks and is refused for its area.
bool sizeAcceptable(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

// Any depth other than 32 becomes 16, so the decoders go by out.bitsPerPixel afterwards. The zero
// fill also covers the padding at the row ends, which the 16-bit paths do not write.
bool allocate(Picture& out, int width, int height, int bitsPerPixel) {
  out.width = width;
  out.height = height;
  out.bitsPerPixel = bitsPerPixel == 32 ? 32 : 16;
  out.pitch = rowPitch(width, out.bitsPerPixel);
  try {
    out.pixels.assign(static_cast<size_t>(out.pitch) * height, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

uint32_t readLe32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t readLe16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// The picture size a BMP header claims, so that no library allocates for an
// absurd one.
bool bmpSizeAcceptable(const uint8_t* data, size_t size) {
  // The furthest field read below is the 32-bit height in bytes 22 to 25.
  if (size < 26) return false;
  uint32_t header = readLe32(data + 14);
  int64_t width, height;
  // A header length of 12 marks the old core header, whose sides are unsigned 16-bit values; the
  // other headers hold signed 32-bit ones.
  if (header == 12) {
    width = readLe16(data + 18);
    height = readLe16(data + 20);
  } else {
    width = static_cast<int32_t>(readLe32(data + 18));
    height = static_cast<int32_t>(readLe32(data + 22));
  }
  // A negative height means rows stored top-down. The 64-bit variable lets even -2147483648 be
  // negated without overflow.
  if (height < 0) height = -height;
  return sizeAcceptable(width, height);
}

bool decodeBmp(const uint8_t* data, size_t size, int bitsPerPixel, Picture& out) {
  if (!bmpSizeAcceptable(data, size)) return false;
  SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
  if (!rw) return false;
  SDL_Surface* loaded = IMG_LoadBMP_RW(rw);
  // IMG_LoadBMP_RW leaves the stream open, so it is closed here whether or not the load succeeded.
  SDL_RWclose(rw);
  if (!loaded) return false;
  Uint32 format = bitsPerPixel == 32 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_RGB565;
  SDL_Surface* converted = SDL_ConvertSurfaceFormat(loaded, format, 0);
  SDL_FreeSurface(loaded);
  if (!converted) return false;
  // The lock comes last in the chain, so ok means that the surface is locked and has to be
  // unlocked below.
  bool ok = sizeAcceptable(converted->w, converted->h) &&
            allocate(out, converted->w, converted->h, bitsPerPixel) && SDL_LockSurface(converted) == 0;
  if (ok) {
    // The two pitches may differ, so rows are copied one by one and only their pixel bytes are
    // taken.
    const size_t rowBytes = static_cast<size_t>(out.width) * (out.bitsPerPixel / 8);
    for (int y = 0; y < out.height; ++y)
      std::memcpy(out.pixels.data() + static_cast<size_t>(y) * out.pitch,
                  static_cast<const uint8_t*>(converted->pixels) + static_cast<size_t>(y) * converted->pitch,
                  rowBytes);
    SDL_UnlockSurface(converted);
    // The unused byte of XRGB8888 is always 0 on the device, so colour keys compare whole pixels.
    if (out.bitsPerPixel == 32)
      for (size_t i = 0; i + 3 < out.pixels.size(); i += 4) out.pixels[i + 3] = 0;
  }
  SDL_FreeSurface(converted);
  return ok;
}

// Frees the decompressor on each of decodeJpeg's early returns.
struct TjHandle {
  tjhandle handle = tjInitDecompress();
  ~TjHandle() {
    if (handle) tjDestroy(handle);
  }
};

bool decodeJpeg(const uint8_t* data, size_t size, int bitsPerPixel, Picture& out) {
  TjHandle tj;
  if (!tj.handle || size > kMaxFileBytes) return false;
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  auto* bytes = const_cast<unsigned char*>(data);
  auto length = static_cast<unsigned long>(size);
  if (tjDecompressHeader3(tj.handle, bytes, length, &width, &height, &subsampling, &colorspace) != 0)
    return false;
  if (!sizeAcceptable(width, height) || !allocate(out, width, height, bitsPerPixel)) return false;
  // A warning (a truncated or damaged stream) ends the decode: no picture
  // rather than a partly grey one, and no time spent on the rest.
  const int flags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
  if (out.bitsPerPixel == 32) {
    if (tjDecompress2(tj.handle, bytes, length, out.pixels.data(), width, out.pitch, height, TJPF_BGRX,
                      flags) != 0)
      return false;
    // TurboJPEG leaves the X byte undefined, so it is cleared to match the BMP path.
    for (size_t i = 3; i < out.pixels.size(); i += 4) out.pixels[i] = 0;
    return true;
  }
  std::vector<uint8_t> rgb;
  try {
    // Three bytes a pixel without row padding, hence the pitch of width * 3 below.
    rgb.resize(static_cast<size_t>(width) * height * 3);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (tjDecompress2(tj.handle, bytes, length, rgb.data(), width, width * 3, height, TJPF_RGB, flags) != 0)
    return false;
  for (int y = 0; y < height; ++y) {
    const uint8_t* from = rgb.data() + static_cast<size_t>(y) * width * 3;
    uint8_t* to = out.pixels.data() + static_cast<size_t>(y) * out.pitch;
    for (int x = 0; x < width; ++x, from += 3) {
      // Keeps the top 5, 6 and 5 bits: red 255, green 128, blue 0 give 31 << 11 plus 32 << 5,
      // which is 0xFC00.
      uint16_t p = static_cast<uint16_t>(((from[0] >> 3) << 11) | ((from[1] >> 2) << 5) | (from[2] >> 3));
      std::memcpy(to + 2 * x, &p, 2);
    }
  }
  return true;
}

}  // namespace

bool decodeImage(const uint8_t* data, size_t size, int bitsPerPixel, Picture& out) {
  out = Picture{};
  if (!data || size < 4) return false;
  bool ok = false;
  if (data[0] == 'B' && data[1] == 'M') ok = decodeBmp(data, size, bitsPerPixel, out);
  if (data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) ok = decodeJpeg(data, size, bitsPerPixel, out);
  // A decoder can fail after allocate has set the sizes and buffer, so the half-filled picture is
  // dropped.
  if (!ok) out = Picture{};
  return ok;
}

// The picture is emptied before the first check, so the early returns leave it empty too.
bool loadImageFile(LPCWSTR file, int bitsPerPixel, Picture& out) {
  out = Picture{};
  if (!file) return false;
  std::string host = files::hostFile(file, files::Access::Read);
  if (host.empty()) return false;
  std::string data, why;
  if (files::readRegular(host, static_cast<size_t>(kMaxFileBytes), data, why) != files::Read::Ok)
    return false;
  return decodeImage(reinterpret_cast<const uint8_t*>(data.data()), data.size(), bitsPerPixel, out);
}

}  // namespace device::imaging
