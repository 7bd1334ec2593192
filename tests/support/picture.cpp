// Reading xwd dumps and PNGs into plain RGB pictures, and comparing them with
// a tolerance (the window shows RGB565 converted by SDL, so ±2 per channel).
#include "support/picture.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <bit>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace xtest {
namespace {

// The xwd header: 25 big-endian 32-bit fields, the window name after them.
enum XwdField {
  // Each value is an index into the 32-bit fields, so its byte offset is four times as large:
  // kWidth 4 starts at byte 16. kFields is the count, which makes the fixed part 100 bytes.
  kHeaderSize = 0,
  kPixmapFormat = 2,
  kWidth = 4,
  kHeight = 5,
  kByteOrder = 7,
  kBitsPerPixel = 11,
  kBytesPerLine = 12,
  kRedMask = 14,
  kGreenMask = 15,
  kBlueMask = 16,
  kColours = 19,
  kFields = 25,
};
constexpr uint32_t kZPixmap = 2;
constexpr size_t kColourEntry = 12;

// The caller makes sure that four bytes follow `at`. The step through unsigned char keeps a byte
// of 0x80 or more from being sign-extended into the higher bits.
uint32_t bigEndian(const std::string& bytes, size_t at) {
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// Scales the masked bits to 0..255, rounding down: with mask 0x07E0 the shift is 5 and the top 63,
// so a value of 32 gives 32 * 255 / 63 = 129. A zero mask has to leave first, as it would make the
// shift 32 and the divisor 0.
int channel(uint32_t pixel, uint32_t mask) {
  if (mask == 0) return 0;
  uint32_t value = (pixel & mask) >> std::countr_zero(mask);
  uint32_t top = mask >> std::countr_zero(mask);
  return static_cast<int>(value * 255 / top);
}

}  // namespace

Picture Picture::fromXwd(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Picture p;
  // A file that could not be opened yields no bytes and leaves here too, with an empty picture.
  if (bytes.size() < kFields * 4) return p;
  uint32_t h[kFields];
  for (int i = 0; i < kFields; ++i) h[i] = bigEndian(bytes, static_cast<size_t>(i) * 4);
  const uint32_t bytesPerPixel = h[kBitsPerPixel] / 8;
  if (h[kPixmapFormat] != kZPixmap || (bytesPerPixel != 3 && bytesPerPixel != 4)) return p;
  if (h[kWidth] == 0 || h[kWidth] > 16384 || h[kHeight] == 0 || h[kHeight] > 16384) return p;
  // Pixels follow the header, whose stated size includes the window name, and the colour table:
  // 108 header bytes and 256 colours put them at 108 + 3072 = 3180.
  const uint64_t start = h[kHeaderSize] + static_cast<uint64_t>(h[kColours]) * kColourEntry;
  const uint64_t row = h[kBytesPerLine];
  // Rows may carry padding, so the stride is only required to cover the width. With the whole
  // image inside the file, the loops below can index `bytes` unchecked.
  if (row < h[kWidth] * bytesPerPixel || start + row * h[kHeight] > bytes.size()) return p;
  p.width_ = static_cast<int>(h[kWidth]);
  p.height_ = static_cast<int>(h[kHeight]);
  p.pixels_.resize(static_cast<size_t>(p.width_) * p.height_);
  for (int y = 0; y < p.height_; ++y) {
    for (int x = 0; x < p.width_; ++x) {
      const size_t at = start + y * row + static_cast<size_t>(x) * bytesPerPixel;
      // Bytes 11 22 33 (hex) become 0x332211 for byte order 0 and 0x112233 otherwise.
      uint32_t pixel = 0;
      for (uint32_t i = 0; i < bytesPerPixel; ++i) {
        uint32_t byte = static_cast<unsigned char>(bytes[at + i]);
        // Byte order 0: least significant byte first.
        pixel |= h[kByteOrder] == 0 ? byte << (8 * i) : byte << (8 * (bytesPerPixel - 1 - i));
      }
      p.pixels_[static_cast<size_t>(y) * p.width_ + x] =
          Rgb{channel(pixel, h[kRedMask]), channel(pixel, h[kGreenMask]), channel(pixel, h[kBlueMask])};
    }
  }
  return p;
}

Picture Picture::fromPng(const std::filesystem::path& file) {
  Picture p;
  SDL_Surface* loaded = IMG_Load(file.c_str());
  if (!loaded) return p;
  // RGB24 stores red, green, blue as successive bytes on any machine, so no masks are needed
  // below.
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
  SDL_FreeSurface(loaded);
  if (!rgb) return p;
  p.width_ = rgb->w;
  p.height_ = rgb->h;
  p.pixels_.resize(static_cast<size_t>(p.width_) * p.height_);
  for (int y = 0; y < p.height_; ++y) {
    // Rows are stepped by pitch, which can exceed three bytes a pixel times the width.
    const auto* line = static_cast<const uint8_t*>(rgb->pixels) + static_cast<size_t>(y) * rgb->pitch;
    for (int x = 0; x < p.width_; ++x)
      p.pixels_[static_cast<size_t>(y) * p.width_ + x] = Rgb{line[3 * x], line[3 * x + 1], line[3 * x + 2]};
  }
  SDL_FreeSurface(rgb);
  return p;
}

Rgb Picture::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return Rgb{};
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

std::string difference(const Picture& expected, Area area, const Picture& actual, int atX, int atY,
                       int tolerance, Area skip) {
  std::ostringstream report;
  int differing = 0;
  for (int y = area.y; y < area.y + area.h; ++y) {
    for (int x = area.x; x < area.x + area.w; ++x) {
      // `skip` is in the coordinates of `expected`; the default one has no width and so excludes
      // nothing.
      if (x >= skip.x && x < skip.x + skip.w && y >= skip.y && y < skip.y + skip.h) continue;
      Rgb want = expected.at(x, y);
      Rgb got = actual.at(atX + x - area.x, atY + y - area.y);
      if (near(want, got, tolerance)) continue;
      // Every mismatch is counted, but only the first five are described.
      if (++differing <= 5) report << " at " << x << "," << y << " want " << want << " got " << got << ";";
    }
  }
  if (differing == 0) return {};
  return std::to_string(differing) + " pixels differ:" + report.str();
}

int countUnlike(const Picture& picture, Area area, Rgb colour, int tolerance) {
  int unlike = 0;
  for (int y = area.y; y < area.y + area.h; ++y)
    for (int x = area.x; x < area.x + area.w; ++x)
      if (!near(picture.at(x, y), colour, tolerance)) ++unlike;
  return unlike;
}

}  // namespace xtest
