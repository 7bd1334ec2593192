// Any bytes as a picture file, decoded for both pixel formats; a picture
// that decodes is then scaled into a small view so its rows are all read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ddraw/blit.h"
#include "imaging/decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int depth : {16, 32}) {
    device::imaging::Picture picture;
    if (!device::imaging::decodeImage(data, size, depth, picture)) continue;
    if (picture.pixels.size() != static_cast<size_t>(picture.pitch) * picture.height) __builtin_trap();
    std::vector<uint8_t> target(16 * 16 * 4);
    device::PixelView to{target.data(), 16, 16, 16 * 4, 32};
    device::PixelView from{picture.pixels.data(), picture.width, picture.height, picture.pitch,
                           picture.bitsPerPixel};
    device::gfx::BlitPlan plan;
    if (device::gfx::planBlit(to, nullptr, from, nullptr, plan) == device::gfx::RectCheck::Ok)
      device::gfx::copy(to, from, plan, nullptr);
  }
  return 0;
}
