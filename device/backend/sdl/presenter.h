// How the SDL window shows the device screen: through SDL's renderer where
// the display has accelerated graphics (waiting for its refresh), or
// converted straight into the window surface where it has not (a software X
// server, where that is the cheapest).
#pragma once

#include <SDL.h>

#include <memory>

#include <device/options.h>

#include "backend/backend.h"
#include "backend/changed_rows.h"

namespace device::sdl {

class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual const char* name() const = 0;
  // Shows `screen` letterboxed below the LED strip; the window already
  // shows the rows of `screen` that are not in `changed`.
  virtual void show(const PixelView& screen, const ChangedRows& changed, bool ledOn) = 0;
  // True when show() returns at the display's refresh: no pacing needed.
  virtual bool waitsForRefresh() const = 0;
};

// Null when SDL has no renderer for the window, or with `acceleratedOnly`
// none that the display accelerates.
std::unique_ptr<Presenter> makeRendererPresenter(SDL_Window* window, const Options& options,
                                                 bool acceleratedOnly);
// Null when the window has no surface.
std::unique_ptr<Presenter> makeSurfacePresenter(SDL_Window* window, const Options& options);

// A GL context on this display renders in software (Mesa's llvmpipe,
// softpipe, swrast): no faster than the window surface, at several times
// its cost.
bool softwareRenderer(const char* glRenderer);

}  // namespace device::sdl
