// The device screen's framebuffer, presenting it, and saving it as PNG.
#include "core/screen.h"

#include <SDL.h>
#include <SDL_image.h>

#include <vector>

#include "core/clock.h"
#include "core/device_state.h"
#include "core/replay.h"

namespace device {
namespace {

struct ScreenState {
  std::vector<uint8_t> pixels;
  PixelView view;
  uint64_t presented = 0;
};

ScreenState& state() {
  static ScreenState instance;
  return instance;
}

}  // namespace

void createScreen(int width, int height, int depth) {
  ScreenState& s = state();
  int bytes = depth == 32 ? 4 : 2;
  s.pixels.assign(static_cast<size_t>(width) * height * bytes, 0);
  s.view = PixelView{s.pixels.data(), width, height, width * bytes, depth};
  s.presented = 0;
}

PixelView screen() {
  return state().view;
}

void presentScreen() {
  ScreenState& s = state();
  if (!running()) return;
  backend().present(s.view);
  ++s.presented;
  replay::step(replay::Step::Frame);
}

uint64_t presentCount() {
  return state().presented;
}

bool savePng(const PixelView& p, const std::string& file) {
  if (!p.pixels || p.width <= 0 || p.height <= 0) return false;
  Uint32 format = p.bitsPerPixel == 32 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_RGB565;
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(p.pixels, p.width, p.height, p.bitsPerPixel, p.pitch, format);
  if (!surface) return false;
  // Saved as 24-bit RGB: the framebuffer has no alpha to keep.
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGB24, 0);
  SDL_FreeSurface(surface);
  if (!rgb) return false;
  bool ok = IMG_SavePNG(rgb, file.c_str()) == 0;
  SDL_FreeSurface(rgb);
  return ok;
}

}  // namespace device
