// PNG as the format describes it: the signature, an IHDR chunk, the image
// as zlib-compressed rows (each after a filter byte of 0), and IEND.
#include "core/png_file.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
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
// (within one step of SDL's own conversion, which rounds).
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

// The rows go in pieces of this many, each deflated on its own (its window
// starts empty) and on its own thread where there are cores for it: the
// pieces join into one stream, the same bytes however many threads ran. A
// 480 x 800 screen is eight pieces, a few milliseconds in all.
constexpr int kPieceRows = 100;
constexpr unsigned kMostThreads = 4;

// Runs deflate over what is given until all of it is taken and, with a flush,
// all of it is out, growing `out` as it fills.
bool deflateAll(z_stream& z, int flush, std::vector<uint8_t>& out) {
  do {
    const size_t used = out.size() - z.avail_out;
    if (z.avail_out == 0) {
      out.resize(out.size() * 2 + 4096);
      z.next_out = out.data() + used;
      z.avail_out = static_cast<uInt>(out.size() - used);
    }
    if (deflate(&z, flush) == Z_STREAM_ERROR) return false;
  } while (z.avail_out == 0);
  return z.avail_in == 0;
}

// One piece of rows as raw deflate, ending on a byte (a sync flush) or, for
// the last piece, with the final block; `adler` is its rows' Adler-32.
struct Piece {
  std::vector<uint8_t> bytes;
  uLong adler = 0;
  size_t rawBytes = 0;
  bool ok = false;
};

void compressPiece(const PixelView& p, int top, int bottom, Piece& piece) {
  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
  const size_t rowBytes = 1 + static_cast<size_t>(p.width) * 3;
  std::vector<uint8_t> row(rowBytes, 0);
  piece.bytes.resize(rowBytes * static_cast<size_t>(bottom - top) / 2 + 4096);
  z.next_out = piece.bytes.data();
  z.avail_out = static_cast<uInt>(piece.bytes.size());
  piece.adler = adler32(0, nullptr, 0);
  bool ok = true;
  for (int y = top; y < bottom && ok; ++y) {
    rgbRow(p, y, row.data() + 1);
    piece.adler = adler32(piece.adler, row.data(), static_cast<uInt>(rowBytes));
    z.next_in = row.data();
    z.avail_in = static_cast<uInt>(rowBytes);
    const int flush = y + 1 < bottom ? Z_NO_FLUSH : bottom == p.height ? Z_FINISH : Z_SYNC_FLUSH;
    ok = deflateAll(z, flush, piece.bytes);
  }
  piece.bytes.resize(piece.bytes.size() - z.avail_out);
  piece.rawBytes = rowBytes * static_cast<size_t>(bottom - top);
  piece.ok = ok;
  deflateEnd(&z);
}

void compressPieces(const PixelView& p, std::vector<Piece>& pieces) {
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t i = next++; i < pieces.size(); i = next++) {
      const int top = static_cast<int>(i) * kPieceRows;
      compressPiece(p, top, std::min(top + kPieceRows, p.height), pieces[i]);
    }
  };
  const unsigned threads = std::min({std::max(std::thread::hardware_concurrency(), 1u), kMostThreads,
                                     static_cast<unsigned>(pieces.size())});
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no thread to be had: fewer do all of it
    }
  }
  work();
  for (std::thread& t : helpers) t.join();
}

// The image as a zlib stream: its header, the pieces in order, and the
// Adler-32 of every row.
bool compress(const PixelView& p, std::vector<uint8_t>& out) {
  std::vector<Piece> pieces(static_cast<size_t>((p.height + kPieceRows - 1) / kPieceRows));
  compressPieces(p, pieces);
  out = {0x78, 0x01};  // deflate with a 32 KB window, the fastest level
  uLong adler = adler32(0, nullptr, 0);
  for (const Piece& piece : pieces) {
    if (!piece.ok) return false;
    out.insert(out.end(), piece.bytes.begin(), piece.bytes.end());
    adler = adler32_combine(adler, piece.adler, static_cast<z_off_t>(piece.rawBytes));
  }
  putBigEndian(out, static_cast<uint32_t>(adler));
  return true;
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
