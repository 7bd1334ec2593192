// PNG as the format describes it: the signature, an IHDR chunk, the image
// as zlib-compressed rows (each after a filter byte of 0), and IEND.
#include "core/png_file.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace device {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void putBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void putChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
  putBigEndian(out, static_cast<uint32_t>(size));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  const uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
  putBigEndian(out, static_cast<uint32_t>(crc));
}

// One screen row as RGB, 5 and 6 bits widened by repeating their top bits
// (as SDL converts them, so pictures compare the same as before).
void rgbRow(const PixelView& p, int y, uint8_t* out) {
  const uint8_t* row = p.pixels + static_cast<size_t>(y) * p.pitch;
  if (p.bitsPerPixel == 32) {
    for (int x = 0; x < p.width; ++x, out += 3) {
      uint32_t v;
      std::memcpy(&v, row + 4 * x, 4);
      out[0] = static_cast<uint8_t>(v >> 16);
      out[1] = static_cast<uint8_t>(v >> 8);
      out[2] = static_cast<uint8_t>(v);
    }
    return;
  }
  for (int x = 0; x < p.width; ++x, out += 3) {
    uint16_t v;
    std::memcpy(&v, row + 2 * x, 2);
    const unsigned r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
    out[0] = static_cast<uint8_t>(r << 3 | r >> 2);
    out[1] = static_cast<uint8_t>(g << 2 | g >> 4);
    out[2] = static_cast<uint8_t>(b << 3 | b >> 2);
  }
}

bool compress(const PixelView& p, std::vector<uint8_t>& out) {
  z_stream z{};
  // The fastest level that still finds matches: a screen of the game comes
  // out at about a quarter of its raw size.
  if (deflateInit2(&z, 1, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  const size_t rowBytes = 1 + static_cast<size_t>(p.width) * 3;
  std::vector<uint8_t> row(rowBytes, 0);
  out.resize(deflateBound(&z, static_cast<uLong>(rowBytes * p.height)));
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  bool ok = true;
  for (int y = 0; y < p.height && ok; ++y) {
    rgbRow(p, y, row.data() + 1);
    z.next_in = row.data();
    z.avail_in = static_cast<uInt>(rowBytes);
    ok = deflate(&z, y + 1 == p.height ? Z_FINISH : Z_NO_FLUSH) != Z_STREAM_ERROR && z.avail_in == 0;
  }
  ok = ok && z.avail_out > 0;
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return ok;
}

}  // namespace

bool writePng(const PixelView& p, const std::string& file) {
  if (!p.pixels || p.width <= 0 || p.height <= 0) return false;
  std::vector<uint8_t> image;
  if (!compress(p, image)) return false;
  std::vector<uint8_t> out(kSignature, kSignature + sizeof kSignature);
  std::vector<uint8_t> header;
  putBigEndian(header, static_cast<uint32_t>(p.width));
  putBigEndian(header, static_cast<uint32_t>(p.height));
  // 8 bits a channel, colour type 2 (RGB), deflate, no filter method, no interlace.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  putChunk(out, "IHDR", header.data(), header.size());
  putChunk(out, "IDAT", image.data(), image.size());
  putChunk(out, "IEND", nullptr, 0);
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(file.c_str(), "wb"), std::fclose);
  if (!f) return false;
  bool written = std::fwrite(out.data(), 1, out.size(), f.get()) == out.size();
  return std::fclose(f.release()) == 0 && written;
}

}  // namespace device
