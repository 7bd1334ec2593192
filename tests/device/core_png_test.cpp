// Screenshots as PNG: the rows are compressed in pieces on several threads and
// joined into one stream, which must inflate whole (checksum and length) and
// read back as the pixels SDL makes of the same screen.
#include <gtest/gtest.h>
#include <zlib.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/png_file.h"
#include "support/temp_folder.h"

namespace {

struct Shape {
  int width, height, depth;
};

// A screen with flat runs (long matches) and noise (none), so that each piece
// compresses differently.
std::vector<uint8_t> pattern(const Shape& s) {
  const int bytes = s.depth / 8;
  std::vector<uint8_t> pixels(static_cast<size_t>(s.width) * s.height * bytes);
  uint32_t noise = 12345;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      noise = noise * 1103515245u + 12345u;
      const uint32_t v = (y / 37) % 2 ? noise >> 8 : 0x00A5C3E7u + static_cast<uint32_t>(y / 50);
      std::memcpy(&pixels[(static_cast<size_t>(y) * s.width + x) * bytes], &v, static_cast<size_t>(bytes));
    }
  return pixels;
}

std::vector<uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t bigEndian(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The IDAT chunks' bytes, one after another.
std::vector<uint8_t> imageData(const std::vector<uint8_t>& png) {
  std::vector<uint8_t> out;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t size = bigEndian(&png[at]);
    if (at + 12 + size > png.size()) break;
    if (std::memcmp(&png[at + 4], "IDAT", 4) == 0)
      out.insert(out.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                 png.begin() + static_cast<std::ptrdiff_t>(at + 8 + size));
    at += 12 + size;
  }
  return out;
}

// A picture's pixels as 0xRRGGBB, through SDL's conversion to 8 bits a
// channel; freed, and empty when there is none.
std::vector<uint32_t> rgbOf(SDL_Surface* picture) {
  SDL_Surface* rgb = picture ? SDL_ConvertSurfaceFormat(picture, SDL_PIXELFORMAT_RGB888, 0) : nullptr;
  std::vector<uint32_t> out;
  for (int y = 0; rgb && y < rgb->h; ++y) {
    const auto* row =
        reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rgb->pixels) + y * rgb->pitch);
    for (int x = 0; x < rgb->w; ++x) out.push_back(row[x] & 0xFFFFFF);
  }
  SDL_FreeSurface(rgb);
  SDL_FreeSurface(picture);
  return out;
}

// Each pixel as SDL widens the same screen to 8 bits a channel.
std::vector<uint32_t> sdlRgb(std::vector<uint8_t>& pixels, const Shape& s) {
  const Uint32 format = s.depth == 32 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_RGB565;
  return rgbOf(SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), s.width, s.height, s.depth,
                                                  s.width * (s.depth / 8), format));
}

std::vector<uint32_t> decoded(const std::string& file) {
  return rgbOf(IMG_Load(file.c_str()));
}

// SDL rounds 5 and 6 bits to 8 where PNG writers repeat the top bits: one
// step apart at most.
bool near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d < -1 || d > 1) return false;
  }
  return true;
}

// A full screen in many pieces, a last piece of a few rows, exactly one
// piece, one row.
class PngFile : public testing::TestWithParam<Shape> {};

TEST_P(PngFile, InflatesWholeAndReadsBackAsTheScreen) {
  const Shape s = GetParam();
  std::vector<uint8_t> pixels = pattern(s);
  const device::PixelView view{pixels.data(), s.width, s.height, s.width * (s.depth / 8), s.depth};
  test_support::TempFolder folder;
  const std::string file = (folder / "shot.png").string();
  ASSERT_TRUE(device::writePng(view, file));

  const std::vector<uint8_t> stream = imageData(fileBytes(file));
  const size_t raw = static_cast<size_t>(s.height) * (1 + 3 * static_cast<size_t>(s.width));
  std::vector<uint8_t> rows(raw + 1);
  uLongf size = static_cast<uLongf>(rows.size());
  ASSERT_EQ(uncompress(rows.data(), &size, stream.data(), static_cast<uLong>(stream.size())), Z_OK);
  EXPECT_EQ(size, raw);

  const std::vector<uint32_t> expected = sdlRgb(pixels, s);
  ASSERT_EQ(expected.size(), static_cast<size_t>(s.width) * s.height);
  const std::vector<uint32_t> got = decoded(file);
  ASSERT_EQ(got.size(), expected.size());
  size_t apart = 0;
  for (size_t i = 0; i < got.size(); ++i) apart += !near(got[i], expected[i]);
  EXPECT_EQ(apart, 0u) << "pixels that differ from SDL's own conversion";
}

INSTANTIATE_TEST_SUITE_P(Shapes, PngFile,
                         testing::Values(Shape{480, 800, 16}, Shape{240, 320, 32}, Shape{31, 203, 32},
                                         Shape{17, 100, 16}, Shape{5, 1, 32}));

TEST(PngFileRefusal, AnEmptyScreenOrAnUnwritablePathIsRefused) {
  uint16_t pixel = 0;
  test_support::TempFolder folder;
  EXPECT_FALSE(device::writePng(device::PixelView{nullptr, 4, 4, 8, 16}, (folder / "a.png").string()));
  EXPECT_FALSE(device::writePng(device::PixelView{reinterpret_cast<uint8_t*>(&pixel), 0, 1, 2, 16},
                                (folder / "b.png").string()));
  EXPECT_FALSE(device::writePng(device::PixelView{reinterpret_cast<uint8_t*>(&pixel), 1, 1, 2, 16},
                                (folder / "missing" / "c.png").string()));
}

}  // namespace
