// The window surface: the device screen converted and scaled into it in one
// pass, only its changed rows, and only those and the LED when it changed
// sent to the display. The surface keeps what it was last given, so a frame
// like the one before costs next to nothing. The bars around the screen are
// cleared when the surface is new (the window was resized or went full
// screen), not on every frame.
#include <SDL.h>

#include <vector>

#include "backend/sdl/frame_scaler.h"
#include "backend/sdl/letterbox.h"
#include "backend/sdl/presenter.h"

namespace device::sdl {
namespace {

SDL_Rect rectOf(const Box& b) {
  return SDL_Rect{b.x, b.y, b.w, b.h};
}

// Each rectangle is a request to the X server of its own: runs of rows a few
// rows apart go as one, and a frame of many runs as their bounding box.
constexpr int kJoinGap = 8;
constexpr size_t kMaxRects = 16;

void addRuns(const std::vector<Box>& runs, std::vector<SDL_Rect>& rects) {
  const size_t first = rects.size();
  for (const Box& run : runs) {
    SDL_Rect* last = rects.size() > first ? &rects.back() : nullptr;
    if (last && run.y - (last->y + last->h) < kJoinGap) {
      last->h = run.y + run.h - last->y;
      continue;
    }
    rects.push_back(rectOf(run));
  }
  if (rects.size() - first <= kMaxRects) return;
  SDL_Rect box = rects[first];
  box.h = rects.back().y + rects.back().h - box.y;
  rects.resize(first);
  rects.push_back(box);
}

class SurfacePresenter final : public Presenter {
 public:
  SurfacePresenter(SDL_Window* window, const Options& options) : window_(window), options_(options) {}
  const char* name() const override { return "surface"; }
  bool waitsForRefresh() const override { return false; }
  void show(const PixelView& screen, const ChangedRows& changed, bool ledOn) override;

 private:
  // The runs of window rows drawn, or null when nothing could be.
  const std::vector<Box>* drawScreen(SDL_Surface* target, const PixelView& screen, const Box& where,
                                     const ChangedRows& changed);

  SDL_Window* window_;
  Options options_;
  FrameScaler scaler_;
  // The surface last drawn into and its size: a different one is drawn whole.
  SDL_Surface* surface_ = nullptr;
  int surfaceW_ = 0, surfaceH_ = 0;
  bool ledShown_ = false;
  std::vector<Box> whole_;  // the screen's box, when SDL drew it
  std::vector<SDL_Rect> rects_;
};

void SurfacePresenter::show(const PixelView& screen, const ChangedRows& changed, bool ledOn) {
  // Fetched each time: a resized window has a new surface.
  SDL_Surface* target = SDL_GetWindowSurface(window_);
  if (!target) return;
  const bool whole = target != surface_ || target->w != surfaceW_ || target->h != surfaceH_;
  Layout l = layout(target->w, target->h, options_.screenWidth, options_.screenHeight);
  if (whole) SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
  const std::vector<Box>* drawn = drawScreen(target, screen, l.screen, whole ? ChangedRows() : changed);
  if (!drawn) return;
  surface_ = target, surfaceW_ = target->w, surfaceH_ = target->h;
  rects_.clear();
  addRuns(*drawn, rects_);
  SDL_Rect led = rectOf(l.led);
  if (whole || ledOn != ledShown_) {
    SDL_FillRect(target, &led,
                 ledOn ? SDL_MapRGB(target->format, 40, 255, 60) : SDL_MapRGB(target->format, 40, 48, 40));
    ledShown_ = ledOn;
    rects_.push_back(led);
  }
  if (whole) {
    SDL_UpdateWindowSurface(window_);
    return;
  }
  if (!rects_.empty()) SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
}

const std::vector<Box>* SurfacePresenter::drawScreen(SDL_Surface* target, const PixelView& screen,
                                                     const Box& where, const ChangedRows& changed) {
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return nullptr;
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
  bool drawn = direct && scaler_.draw(screen, view, where, options_.scaleQuality, changed);
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  if (drawn) return &scaler_.drawn();
  // Any other window format: SDL converts and scales the whole screen, in two passes.
  Uint32 format = screen.bitsPerPixel == 32 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_RGB565;
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(screen.pixels, screen.width, screen.height,
                                                           screen.bitsPerPixel, screen.pitch, format);
  if (!source) return nullptr;
  SDL_Rect rect = rectOf(where);
  SDL_Surface* converted = SDL_ConvertSurface(source, target->format, 0);
  SDL_FreeSurface(source);
  if (!converted) return nullptr;
  SDL_BlitScaled(converted, nullptr, target, &rect);
  SDL_FreeSurface(converted);
  whole_.assign(1, where);
  return &whole_;
}

}  // namespace

std::unique_ptr<Presenter> makeSurfacePresenter(SDL_Window* window, const Options& options) {
  if (!SDL_GetWindowSurface(window)) return nullptr;
  return std::make_unique<SurfacePresenter>(window, options);
}

}  // namespace device::sdl
