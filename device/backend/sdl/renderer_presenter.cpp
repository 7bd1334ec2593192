// SDL's renderer on accelerated graphics: the device screen uploaded into a
// streaming texture in its own format, scaled by the GPU, presented at the
// display's refresh when vsync is on.
#include <SDL.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <system_error>

#include "backend/sdl/letterbox.h"
#include "backend/sdl/presenter.h"

namespace device::sdl {
namespace {

class RendererPresenter final : public Presenter {
 public:
  RendererPresenter(SDL_Window* window, SDL_Renderer* renderer, const Options& options)
      : window_(window), renderer_(renderer), options_(options) {}
  ~RendererPresenter() override {
    if (texture_) SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
  }
  const char* name() const override { return "renderer"; }
  bool waitsForRefresh() const override { return options_.vsync; }
  void show(const PixelView& screen, const ChangedRows& changed, bool ledOn) override;

 private:
  SDL_Window* window_;
  SDL_Renderer* renderer_;
  Options options_;
  SDL_Texture* texture_ = nullptr;
  int textureBits_ = 0;
};

// A presented back buffer holds nothing defined: every frame is drawn whole.
void RendererPresenter::show(const PixelView& screen, const ChangedRows&, bool ledOn) {
  // The device's own message box comes in 8-bit channels over a 16-bit screen.
  if (texture_ && textureBits_ != screen.bitsPerPixel) {
    SDL_DestroyTexture(texture_);
    texture_ = nullptr;
  }
  if (!texture_) {
    textureBits_ = screen.bitsPerPixel;
    Uint32 format = screen.bitsPerPixel == 32 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_RGB565;
    texture_ = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, screen.width, screen.height);
    if (!texture_) return;
    SDL_SetTextureScaleMode(
        texture_, options_.scaleQuality == ScaleQuality::Linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  }
  SDL_UpdateTexture(texture_, nullptr, screen.pixels, screen.pitch);
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) SDL_GetWindowSize(window_, &w, &h);
  Layout l = layout(w, h, options_.screenWidth, options_.screenHeight);
  // A presented back buffer holds nothing defined: the bars are drawn anew.
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_Rect rect{l.screen.x, l.screen.y, l.screen.w, l.screen.h};
  SDL_RenderCopy(renderer_, texture_, nullptr, &rect);
  SDL_Rect led{l.led.x, l.led.y, l.led.w, l.led.h};
  if (ledOn) {
    SDL_SetRenderDrawColor(renderer_, 40, 255, 60, 255);
  } else {
    SDL_SetRenderDrawColor(renderer_, 40, 48, 40, 255);
  }
  SDL_RenderFillRect(renderer_, &led);
  SDL_RenderPresent(renderer_);
}

// The GL_RENDERER string of the renderer's context, current after creation.
const char* glRendererName() {
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned kGlRenderer = 0x1F01;
  const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;
  return name ? reinterpret_cast<const char*>(name) : "";
}

}  // namespace

bool softwareRenderer(const char* glRenderer) {
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (std::strstr(glRenderer, soft)) return true;
  return false;
}

// Accelerated graphics need a GPU's render node; without one (Xvfb, a
// virtual machine) GL is drawn in software, and trying it would leave
// Mesa's worker threads in the process for nothing.
bool hasRenderNode() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error))
    if (entry.path().filename().string().starts_with("renderD") &&
        access(entry.path().c_str(), R_OK | W_OK) == 0)
      return true;
  return false;
}

std::unique_ptr<Presenter> makeRendererPresenter(SDL_Window* window, const Options& options,
                                                 bool acceleratedOnly) {
  if (acceleratedOnly && !hasRenderNode()) return nullptr;
  Uint32 flags =
      (acceleratedOnly ? SDL_RENDERER_ACCELERATED : 0) | (options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, flags);
  if (!renderer) return nullptr;
  SDL_RendererInfo info{};
  const bool accelerated = SDL_GetRendererInfo(renderer, &info) == 0 &&
                           (info.flags & SDL_RENDERER_ACCELERATED) != 0 &&
                           std::strstr(info.name, "software") == nullptr;
  const bool gl = std::strncmp(info.name, "opengl", 6) == 0;
  if (acceleratedOnly && (!accelerated || (gl && softwareRenderer(glRendererName())))) {
    SDL_DestroyRenderer(renderer);
    return nullptr;
  }
  return std::make_unique<RendererPresenter>(window, renderer, options);
}

}  // namespace device::sdl
