// The bare SDL program the window benchmark sets beside the game: a 480 x 800
// RGB565 frame (a picture of the game, or a pattern) blitted into the window
// surface below a 16-pixel strip 60 times a second, as simply as SDL allows.
// Usage: window_bare SECONDS [FRAME.png]; prints "presents N" at the end.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: window_bare SECONDS [FRAME.png]\n");
    return 2;
  }
  const Uint64 seconds = std::strtoull(argv[1], nullptr, 10);
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "window_bare: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("bare", 0, 0, 480, 816, 0);
  SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormat(0, 480, 800, 16, SDL_PIXELFORMAT_RGB565);
  if (!window || !frame) return 1;
  if (SDL_Surface* picture = argc > 2 ? IMG_Load(argv[2]) : nullptr) {
    SDL_BlitSurface(picture, nullptr, frame, nullptr);
    SDL_FreeSurface(picture);
  } else {
    for (int y = 0; y < 800; ++y)
      for (int x = 0; x < 480; ++x)
        static_cast<Uint16*>(frame->pixels)[y * frame->pitch / 2 + x] = static_cast<Uint16>(x * 67 + y * 131);
  }
  const Uint64 start = SDL_GetTicks64(), end = start + seconds * 1000;
  Uint64 presents = 0;
  bool quit = false;
  while (!quit && SDL_GetTicks64() < end) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) quit = quit || e.type == SDL_QUIT;
    SDL_Surface* target = SDL_GetWindowSurface(window);
    SDL_Rect below{0, 16, 480, 800};
    if (target) SDL_BlitSurface(frame, nullptr, target, &below);
    SDL_UpdateWindowSurface(window);
    ++presents;
    const Uint64 next = start + presents * 1000 / 60;
    const Uint64 now = SDL_GetTicks64();
    if (next > now) SDL_Delay(static_cast<Uint32>(next - now));
  }
  std::printf("presents %llu\n", static_cast<unsigned long long>(presents));
  SDL_FreeSurface(frame);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
