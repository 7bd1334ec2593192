// The blits of a game frame, each measured three ways in the same run: the
// device's DirectDraw (ours), SDL2's software blitter doing the same
// operation (sdl), and the memory floor of memset / memcpy (floor); then a
// whole 480 × 800 playing frame the same three ways, as the game draws one
// during a hit: the erase, the flash copied out of its 1440 × 800 strip,
// five note heads, the digits and the text. Names read op/who/depth.
// (bench_frames replays the game's own recorded frames.)
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <device/ddraw.h>
#include <device/gdi.h>
#include <device/testing.h>

namespace {

constexpr int kWidth = 480, kHeight = 800;
constexpr int kHeads = 5, kDigits = 14;
constexpr int kStripWidth = 3 * kWidth;  // the hit flash's three frames

// A head: a filled circle on black (the key), as the note pictures are drawn.
template <typename Put>
void drawHead(int size, Put put) {
  const int r = size / 2;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      int dx = x - r, dy = y - r;
      put(x, y, dx * dx + dy * dy <= r * r ? 0x7BEF + x * 7 + y : 0);
    }
}

std::vector<uint32_t> headPixels() {
  std::vector<uint32_t> out(60 * 60);
  drawHead(60, [&](int x, int y, int v) { out[y * 60 + x] = static_cast<uint32_t>(v); });
  return out;
}

// The frame's layout, shared by all three versions.
std::vector<SDL_Rect> headRects() {
  std::vector<SDL_Rect> out;
  // From small at the top of the lanes to the hit zone's size near the bottom.
  for (int i = 0; i < kHeads; ++i) {
    int size = 12 + i * 18;
    out.push_back({(i * 97) % (kWidth - size), 300 + i * 90, size, size});
  }
  return out;
}

std::vector<SDL_Rect> digitRects() {
  std::vector<SDL_Rect> out;
  for (int i = 0; i < kDigits; ++i) out.push_back({10 + 18 * (i % 7), 10 + 30 * (i / 7), 18, 26});
  return out;
}

RECT toRect(const SDL_Rect& r) {
  return RECT{r.x, r.y, r.x + r.w, r.y + r.h};
}

// --- ours -----------------------------------------------------------------

class Ours {
 public:
  explicit Ours(int depth) : session_(device::testing::Session::headlessOptions(kWidth, kHeight, depth)) {
    DirectDrawCreate(nullptr, &dd_, nullptr);
    dd_->SetCooperativeLevel(nullptr, 0);
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    dd_->CreateSurface(&d, &primary_, nullptr);
    back = surface(kWidth, kHeight);
    background = surface(kWidth, kHeight);
    strip = surface(kStripWidth, kHeight);
    head = surface(60, 60);
    digits = surface(100, 26);
    fillPattern(background, [](int x, int y) { return static_cast<uint32_t>(x * 31 + y * 17); });
    fillPattern(strip, [](int x, int y) { return static_cast<uint32_t>(x * 13 + y * 29); });
    const std::vector<uint32_t> pixels = headPixels();
    fillPattern(head, [&](int x, int y) { return pixels[y * 60 + x]; });
    fillPattern(digits, [](int x, int y) { return (x % 10 > 2 && y % 26 > 3) ? 0xFFFFu : 0u; });
    DDCOLORKEY key{0, 0};
    head->SetColorKey(DDCKEY_SRCBLT, &key);
    digits->SetColorKey(DDCKEY_SRCBLT, &key);
  }
  ~Ours() {
    for (IDirectDrawSurface* s : {back, background, strip, head, digits, primary_}) s->Release();
    dd_->Release();
  }

  void erase() {
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0x00010101;
    back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx);
  }
  void draw(IDirectDrawSurface* from, RECT source, RECT dest, DWORD flags) {
    back->Blt(&dest, from, &source, flags, nullptr);
  }
  void text(int x, int y, const wchar_t* s) {
    HDC dc;
    if (back->GetDC(&dc) != DD_OK) return;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, 0x00FFFFFF);
    SetTextAlign(dc, TA_CENTER | TA_TOP);
    ExtTextOutW(dc, x, y, 1, nullptr, s, static_cast<UINT>(wcslen(s)), nullptr);
    back->ReleaseDC(dc);
  }
  void flip() {
    RECT all{0, 0, kWidth, kHeight};
    primary_->Blt(&all, back, &all, 0, nullptr);
  }

  void frame(const std::vector<SDL_Rect>& heads, const std::vector<SDL_Rect>& cells) {
    erase();
    draw(strip, {kWidth, 0, 2 * kWidth, kHeight}, {0, 0, kWidth, kHeight}, 0);
    for (const SDL_Rect& r : heads) draw(head, {0, 0, 60, 60}, toRect(r), DDBLT_KEYSRC);
    for (size_t i = 0; i < cells.size(); ++i) {
      LONG d = static_cast<LONG>(i % 10) * 10;
      draw(digits, {d, 0, d + 10, 26}, toRect(cells[i]), DDBLT_KEYSRC);
    }
    text(240, 300, L"Score 12340");
    text(440, 4, L"60");
    flip();
  }

  IDirectDrawSurface* back = nullptr;
  IDirectDrawSurface* background = nullptr;
  IDirectDrawSurface* strip = nullptr;
  IDirectDrawSurface* head = nullptr;
  IDirectDrawSurface* digits = nullptr;

 private:
  IDirectDrawSurface* surface(int w, int h) {
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_WIDTH | DDSD_HEIGHT;
    d.dwWidth = w;
    d.dwHeight = h;
    IDirectDrawSurface* s = nullptr;
    dd_->CreateSurface(&d, &s, nullptr);
    return s;
  }
  template <typename F>
  static void fillPattern(IDirectDrawSurface* s, F value) {
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    s->Lock(nullptr, &d, 0, nullptr);
    const int bytes = d.ddpfPixelFormat.dwRGBBitCount / 8;
    for (DWORD y = 0; y < d.dwHeight; ++y)
      for (DWORD x = 0; x < d.dwWidth; ++x) {
        uint32_t v = value(static_cast<int>(x), static_cast<int>(y));
        if (bytes == 4) v = (v & 0xFFFF) * 0x101;
        std::memcpy(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * bytes, &v, bytes);
      }
    s->Unlock(nullptr);
  }

  device::testing::Session session_;
  IDirectDraw* dd_ = nullptr;
  IDirectDrawSurface* primary_ = nullptr;
};

// --- SDL2 -----------------------------------------------------------------

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SdlSurface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

class Sdl {
 public:
  explicit Sdl(int depth) {
    format_ = depth == 32 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_RGB565;
    screen.reset(make(kWidth, kHeight));
    back.reset(make(kWidth, kHeight));
    background.reset(make(kWidth, kHeight));
    strip.reset(make(kStripWidth, kHeight));
    head.reset(make(60, 60));
    digits.reset(make(100, 26));
    fill(background.get(), [](int x, int y) { return static_cast<uint32_t>(x * 31 + y * 17); });
    fill(strip.get(), [](int x, int y) { return static_cast<uint32_t>(x * 13 + y * 29); });
    drawHead(60, [&](int x, int y, int v) { put(head.get(), x, y, static_cast<uint32_t>(v)); });
    fill(digits.get(), [](int x, int y) { return (x % 10 > 2 && y % 26 > 3) ? 0xFFFFu : 0u; });
    SDL_SetColorKey(head.get(), SDL_TRUE, 0);
    SDL_SetColorKey(digits.get(), SDL_TRUE, 0);
    if (!TTF_WasInit()) TTF_Init();
    font_ = TTF_OpenFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 22);
  }
  ~Sdl() {
    if (font_) TTF_CloseFont(font_);
  }

  void text(int x, int y, const char* s) {
    if (!font_) return;
    SDL_Surface* t = TTF_RenderUTF8_Blended(font_, s, SDL_Color{255, 255, 255, 255});
    if (!t) return;
    SDL_Rect at{x - t->w / 2, y, t->w, t->h};
    SDL_BlitSurface(t, nullptr, back.get(), &at);
    SDL_FreeSurface(t);
  }

  void frame(const std::vector<SDL_Rect>& heads, const std::vector<SDL_Rect>& cells) {
    SDL_FillRect(back.get(), nullptr, 0x00010101);
    SDL_Rect flash{kWidth, 0, kWidth, kHeight};
    SDL_BlitSurface(strip.get(), &flash, back.get(), nullptr);
    for (SDL_Rect r : heads) SDL_BlitScaled(head.get(), nullptr, back.get(), &r);
    for (size_t i = 0; i < cells.size(); ++i) {
      SDL_Rect source{static_cast<int>(i % 10) * 10, 0, 10, 26};
      SDL_Rect r = cells[i];
      SDL_BlitScaled(digits.get(), &source, back.get(), &r);
    }
    text(240, 300, "Score 12340");
    text(440, 4, "60");
    SDL_BlitSurface(back.get(), nullptr, screen.get(), nullptr);
  }

  SdlSurface screen, back, background, strip, head, digits;

 private:
  SDL_Surface* make(int w, int h) {
    return SDL_CreateRGBSurfaceWithFormat(0, w, h, SDL_BITSPERPIXEL(format_), format_);
  }
  static void put(SDL_Surface* s, int x, int y, uint32_t v) {
    const int bytes = s->format->BytesPerPixel;
    if (bytes == 4) v = (v & 0xFFFF) * 0x101;
    std::memcpy(static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * bytes, &v, bytes);
  }
  template <typename F>
  static void fill(SDL_Surface* s, F value) {
    for (int y = 0; y < s->h; ++y)
      for (int x = 0; x < s->w; ++x) put(s, x, y, value(x, y));
  }
  Uint32 format_;
  TTF_Font* font_ = nullptr;
};

// --- the floor ----------------------------------------------------------------

// What the frame must move: the flash's rows out of the strip, each head's
// and digit's rectangle read and written once, the copy to the screen. The
// erase is not counted: the flash covers the whole screen before anything
// reads it, and the blitter leaves such a fill out.
struct Floor {
  explicit Floor(int depth)
      : bytes(depth / 8),
        back(kWidth * kHeight * bytes),
        background(back.size(), 3),
        strip(back.size() * 3, 4),
        sprite(static_cast<size_t>(120) * 120 * bytes, 5),
        screen(back.size()) {}
  void copyRect(const SDL_Rect& r) {
    const size_t row = static_cast<size_t>(r.w) * bytes;
    for (int y = 0; y < r.h; ++y)
      std::memcpy(back.data() + (static_cast<size_t>(r.y + y) * kWidth + r.x) * bytes,
                  sprite.data() + y * row, row);
  }
  void frame(const std::vector<SDL_Rect>& heads, const std::vector<SDL_Rect>& cells) {
    const size_t row = static_cast<size_t>(kWidth) * bytes;
    for (int y = 0; y < kHeight; ++y)
      std::memcpy(back.data() + y * row, strip.data() + y * 3 * row + row, row);
    for (const SDL_Rect& r : heads) copyRect(r);
    for (const SDL_Rect& r : cells) copyRect(r);
    std::memcpy(screen.data(), back.data(), back.size());
  }
  int bytes;
  std::vector<uint8_t> back, background, strip, sprite, screen;
};

// --- single operations --------------------------------------------------------

// A whole-surface fill waits until the pixels are next used (the frame's
// background copy drops it); Lock makes it happen here, so this measures the
// writing itself.
void fillOurs(benchmark::State& state) {
  Ours ours(static_cast<int>(state.range(0)));
  DDSURFACEDESC d{};
  d.dwSize = sizeof d;
  for (auto _ : state) {
    ours.erase();
    ours.back->Lock(nullptr, &d, 0, nullptr);
    ours.back->Unlock(nullptr);
  }
}
void fillSdl(benchmark::State& state) {
  Sdl sdl(static_cast<int>(state.range(0)));
  for (auto _ : state) SDL_FillRect(sdl.back.get(), nullptr, 0x00010101);
}
void fillFloor(benchmark::State& state) {
  Floor f(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::memset(f.back.data(), 1, f.back.size());
    benchmark::ClobberMemory();
  }
}

void copyOurs(benchmark::State& state) {
  Ours ours(static_cast<int>(state.range(0)));
  for (auto _ : state) ours.draw(ours.background, {0, 0, kWidth, kHeight}, {0, 0, kWidth, kHeight}, 0);
}
void copySdl(benchmark::State& state) {
  Sdl sdl(static_cast<int>(state.range(0)));
  for (auto _ : state) SDL_BlitSurface(sdl.background.get(), nullptr, sdl.back.get(), nullptr);
}
void copyFloor(benchmark::State& state) {
  Floor f(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::memcpy(f.back.data(), f.background.data(), f.back.size());
    benchmark::ClobberMemory();
  }
}

// A full-screen picture of half the height stretched to the screen: only the
// height changes, so every row is a plain row copy.
void heightOnlyOurs(benchmark::State& state) {
  Ours ours(static_cast<int>(state.range(0)));
  for (auto _ : state) ours.draw(ours.background, {0, 0, kWidth, kHeight / 2}, {0, 0, kWidth, kHeight}, 0);
}
void heightOnlySdl(benchmark::State& state) {
  Sdl sdl(static_cast<int>(state.range(0)));
  SDL_Rect source{0, 0, kWidth, kHeight / 2};
  for (auto _ : state) SDL_BlitScaled(sdl.background.get(), &source, sdl.back.get(), nullptr);
}

// The largest note head: 60 × 60 scaled to 120 × 120 with the key; and a
// small one scaled down to 30 × 30. Drawn again unchanged, the stretch is
// copied from the one kept; head_redrawn locks the head first, as if its
// pixels had changed, so every stretch is made from the source (the lock
// and unlock are in its time).
void headOurs(benchmark::State& state) {
  Ours ours(static_cast<int>(state.range(0)));
  const LONG size = static_cast<LONG>(state.range(1));
  const DWORD flags = state.range(2) ? DDBLT_KEYSRC : 0;
  for (auto _ : state) ours.draw(ours.head, {0, 0, 60, 60}, {100, 100, 100 + size, 100 + size}, flags);
}
void headRedrawnOurs(benchmark::State& state) {
  Ours ours(static_cast<int>(state.range(0)));
  const LONG size = static_cast<LONG>(state.range(1));
  const DWORD flags = state.range(2) ? DDBLT_KEYSRC : 0;
  DDSURFACEDESC d{};
  d.dwSize = sizeof d;
  for (auto _ : state) {
    ours.head->Lock(nullptr, &d, 0, nullptr);
    ours.head->Unlock(nullptr);
    ours.draw(ours.head, {0, 0, 60, 60}, {100, 100, 100 + size, 100 + size}, flags);
  }
}
void headSdl(benchmark::State& state) {
  Sdl sdl(static_cast<int>(state.range(0)));
  const int size = static_cast<int>(state.range(1));
  if (!state.range(2)) SDL_SetColorKey(sdl.head.get(), SDL_FALSE, 0);
  for (auto _ : state) {
    SDL_Rect r{100, 100, size, size};
    SDL_BlitScaled(sdl.head.get(), nullptr, sdl.back.get(), &r);
  }
}

// Unscaled keyed copy (a head at its own size).
void keyedCopyOurs(benchmark::State& state) {
  Ours ours(static_cast<int>(state.range(0)));
  for (auto _ : state) ours.draw(ours.head, {0, 0, 60, 60}, {100, 100, 160, 160}, DDBLT_KEYSRC);
}
void keyedCopySdl(benchmark::State& state) {
  Sdl sdl(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    SDL_Rect r{100, 100, 60, 60};
    SDL_BlitSurface(sdl.head.get(), nullptr, sdl.back.get(), &r);
  }
}

// --- the frame ----------------------------------------------------------------

void frameOurs(benchmark::State& state) {
  Ours ours(static_cast<int>(state.range(0)));
  auto heads = headRects(), cells = digitRects();
  for (auto _ : state) ours.frame(heads, cells);
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
void frameSdl(benchmark::State& state) {
  Sdl sdl(static_cast<int>(state.range(0)));
  auto heads = headRects(), cells = digitRects();
  for (auto _ : state) sdl.frame(heads, cells);
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
void frameFloor(benchmark::State& state) {
  Floor f(static_cast<int>(state.range(0)));
  auto heads = headRects(), cells = digitRects();
  for (auto _ : state) {
    f.frame(heads, cells);
    benchmark::ClobberMemory();
  }
}

void depths(benchmark::internal::Benchmark* b) {
  b->ArgName("depth")->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);
}
void heads(benchmark::internal::Benchmark* b) {
  b->ArgNames({"depth", "size", "key"})->Unit(benchmark::kMicrosecond);
  for (int depth : {16, 32})
    for (int size : {120, 30})
      for (int key : {1, 0}) b->Args({depth, size, key});
}

}  // namespace

BENCHMARK(fillOurs)->Name("fill/ours")->Apply(depths);
BENCHMARK(fillSdl)->Name("fill/sdl")->Apply(depths);
BENCHMARK(fillFloor)->Name("fill/floor")->Apply(depths);
BENCHMARK(copyOurs)->Name("copy/ours")->Apply(depths);
BENCHMARK(copySdl)->Name("copy/sdl")->Apply(depths);
BENCHMARK(copyFloor)->Name("copy/floor")->Apply(depths);
BENCHMARK(heightOnlyOurs)->Name("height_only/ours")->Apply(depths);
BENCHMARK(heightOnlySdl)->Name("height_only/sdl")->Apply(depths);
BENCHMARK(copyFloor)->Name("height_only/floor")->Apply(depths);
BENCHMARK(headOurs)->Name("head/ours")->Apply(heads);
BENCHMARK(headSdl)->Name("head/sdl")->Apply(heads);
BENCHMARK(headRedrawnOurs)->Name("head_redrawn/ours")->Apply(heads);
BENCHMARK(keyedCopyOurs)->Name("keyed_copy/ours")->Apply(depths);
BENCHMARK(keyedCopySdl)->Name("keyed_copy/sdl")->Apply(depths);
BENCHMARK(frameOurs)->Name("frame/ours")->Apply(depths);
BENCHMARK(frameSdl)->Name("frame/sdl")->Apply(depths);
BENCHMARK(frameFloor)->Name("frame/floor")->Apply(depths);

BENCHMARK_MAIN();
