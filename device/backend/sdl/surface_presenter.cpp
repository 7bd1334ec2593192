// The window surface: the device screen converted and scaled into it in one
// pass, and only the screen's and the LED's rectangles sent to the display.
// The bars around the screen are cleared when the surface is new (the window
// was resized or went full screen), not on every frame.
#include <SDL.h>

#include "backend/sdl/frame_scaler.h"
#include "backend/sdl/letterbox.h"
#include "backend/sdl/presenter.h"

namespace device::sdl {
namespace {

SDL_Rect rectOf(const Box& b) {
  return SDL_Rect{b.x, b.y, b.w, b.h};
}

class SurfacePresenter final : public Presenter {
 public:
  SurfacePresenter(SDL_Window* window, const Options& options) : window_(window), options_(options) {}
  const char* name() const override { return "surface"; }
  bool waitsForRefresh() const override { return false; }
  void show(const PixelView& screen, bool ledOn) override;

 private:
  bool drawScreen(SDL_Surface* target, const PixelView& screen, const Box& where);

  SDL_Window* window_;
  Options options_;
  FrameScaler scaler_;
  // The surface last drawn into and its size: a different one is drawn whole.
  SDL_Surface* surface_ = nullptr;
  int surfaceW_ = 0, surfaceH_ = 0;
};

void SurfacePresenter::show(const PixelView& screen, bool ledOn) {
  // Fetched each time: a resized window has a new surface.
  SDL_Surface* target = SDL_GetWindowSurface(window_);
  if (!target) return;
  const bool whole = target != surface_ || target->w != surfaceW_ || target->h != surfaceH_;
  surface_ = target, surfaceW_ = target->w, surfaceH_ = target->h;
  Layout l = layout(target->w, target->h, options_.screenWidth, options_.screenHeight);
  if (whole) SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
  if (!drawScreen(target, screen, l.screen)) return;
  SDL_Rect led = rectOf(l.led);
  SDL_FillRect(target, &led,
               ledOn ? SDL_MapRGB(target->format, 40, 255, 60) : SDL_MapRGB(target->format, 40, 48, 40));
  if (whole) {
    SDL_UpdateWindowSurface(window_);
    return;
  }
  const SDL_Rect changed[] = {rectOf(l.screen), led};
  SDL_UpdateWindowSurfaceRects(window_, changed, 2);
}

bool SurfacePresenter::drawScreen(SDL_Surface* target, const PixelView& screen, const Box& where) {
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
  const SDL_PixelFormat* f = target->format;
  TargetView view{static_cast<uint8_t*>(target->pixels),
                  target->w,
                  target->h,
                  target->pitch,
                  f->BitsPerPixel == 16 && f->format == SDL_PIXELFORMAT_RGB565 ? 16 : f->BitsPerPixel,
                  f->Rshift,
                  f->Gshift,
                  f->Bshift};
  const bool direct =
      (view.bitsPerPixel == 32 && f->BytesPerPixel == 4 && f->Rloss == 0 && f->Gloss == 0 && f->Bloss == 0) ||
      f->format == SDL_PIXELFORMAT_RGB565;
  bool drawn = direct && scaler_.draw(screen, view, where, options_.scaleQuality);
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  if (drawn) return true;
  // Any other window format: SDL converts and scales, in two passes.
  Uint32 format = screen.bitsPerPixel == 32 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_RGB565;
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(screen.pixels, screen.width, screen.height,
                                                           screen.bitsPerPixel, screen.pitch, format);
  if (!source) return false;
  SDL_Rect rect = rectOf(where);
  SDL_Surface* converted = SDL_ConvertSurface(source, target->format, 0);
  SDL_FreeSurface(source);
  if (!converted) return false;
  SDL_BlitScaled(converted, nullptr, target, &rect);
  SDL_FreeSurface(converted);
  return true;
}

}  // namespace

std::unique_ptr<Presenter> makeSurfacePresenter(SDL_Window* window, const Options& options) {
  if (!SDL_GetWindowSurface(window)) return nullptr;
  return std::make_unique<SurfacePresenter>(window, options);
}

}  // namespace device::sdl
