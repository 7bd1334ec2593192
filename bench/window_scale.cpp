// The window's conversion of the device screen (480 x 800 RGB565) into a
// 32-bit window surface, whole or only its changed rows, beside SDL's own
// blitter doing the same.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "backend/sdl/frame_scaler.h"

namespace {

struct Frames {
  explicit Frames(int zoom)
      : source(480 * 800), target(static_cast<size_t>(480 * zoom) * 800 * zoom), zoom(zoom) {
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
  }
  device::PixelView view() { return {reinterpret_cast<uint8_t*>(source.data()), 480, 800, 960, 16}; }
  device::sdl::TargetView targetView() {
    return {reinterpret_cast<uint8_t*>(target.data()), 480 * zoom, 800 * zoom, 4 * 480 * zoom, 32};
  }
  std::vector<uint16_t> source;
  std::vector<uint32_t> target;
  int zoom;
};

// `changed` rows of the screen changed since the last frame, in bands of
// 40 spread down the screen as falling notes are (800: a whole new frame).
void BM_FrameScaler(benchmark::State& state) {
  Frames f(static_cast<int>(state.range(0)));
  auto quality = state.range(1) ? device::ScaleQuality::Linear : device::ScaleQuality::Nearest;
  const int changedRows = static_cast<int>(state.range(2));
  device::ChangedRows changed(800);
  if (changedRows < 800) {
    changed.clear();
    const int bands = changedRows / 40;
    for (int b = 0; b < bands; ++b) changed.mark(b * 800 / bands, b * 800 / bands + 40);
  }
  device::sdl::FrameScaler scaler;
  for (auto _ : state) {
    scaler.draw(f.view(), f.targetView(), {0, 0, 480 * f.zoom, 800 * f.zoom}, quality, changed);
    benchmark::DoNotOptimize(f.target.data());
  }
}
BENCHMARK(BM_FrameScaler)
    ->ArgNames({"zoom", "linear", "changed"})
    ->Args({1, 0, 800})
    ->Args({2, 0, 800})
    ->Args({2, 1, 800})
    ->Args({1, 0, 120})
    ->Args({2, 1, 120})
    ->Args({1, 0, 0});

// SDL: a blit converts at zoom 1; a scaled blit between formats goes
// through a converted copy.
void BM_SdlBlit(benchmark::State& state) {
  Frames f(static_cast<int>(state.range(0)));
  SDL_Surface* source =
      SDL_CreateRGBSurfaceWithFormatFrom(f.source.data(), 480, 800, 16, 960, SDL_PIXELFORMAT_RGB565);
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormatFrom(f.target.data(), 480 * f.zoom, 800 * f.zoom, 32,
                                                           4 * 480 * f.zoom, SDL_PIXELFORMAT_RGB888);
  SDL_Surface* converted = SDL_CreateRGBSurfaceWithFormat(0, 480, 800, 32, SDL_PIXELFORMAT_RGB888);
  for (auto _ : state) {
    if (f.zoom == 1) {
      SDL_BlitSurface(source, nullptr, target, nullptr);
    } else {
      SDL_BlitSurface(source, nullptr, converted, nullptr);
      SDL_BlitScaled(converted, nullptr, target, nullptr);
    }
    benchmark::DoNotOptimize(f.target.data());
  }
  SDL_FreeSurface(converted);
  SDL_FreeSurface(target);
  SDL_FreeSurface(source);
}
BENCHMARK(BM_SdlBlit)->ArgName("zoom")->Arg(1)->Arg(2);

}  // namespace

BENCHMARK_MAIN();
