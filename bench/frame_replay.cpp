// The game's own frames (tests/fixtures/frames.txt, written by
// scripts/record-frames from track1 autoplayed) replayed four ways in one
// run, per screen, depth and scene (and two floors):
//   ours       the recorded calls through the device's DirectDraw and GDI;
//   sdl        the same frames through SDL2 the straightforward way (scaled
//              blits, text rendered each frame);
//   sdl_tuned  SDL2 with every sprite scaled once, RLE-accelerated where it
//              is keyed, and the text rendered once;
//   floor      memcpy moving as many bytes as the device must read and write
//              for those frames, between two screen-sized buffers (a fill
//              that an opaque copy of the whole screen overwrites before
//              anything reads it is not counted, nor the rows a copy over
//              the whole back buffer that repeats the one before need not
//              move, still holding what it wrote: the device leaves both
//              out);
//   floor_in_place  the same bytes moved from and to where they lie: each
//              picture read where the device keeps it (a scaled one from its
//              copy at the drawn size), each row where it is drawn.
// Names read frame/<who>/<config>/<scene> (config: the fixture's order,
// 480x800 then 240x320, 16 then 32 bits; scene 0 the menu, 1 the playfield);
// frame_time is per frame, of a scene already drawn twice. screenshot/<config>
// saves the last playfield frame as the device's --screenshot does.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <device/ddraw.h>
#include <device/gdi.h>
#include <device/shell_images.h>
#include <device/testing.h>

#include "core/screen.h"
#include "ddraw/blit.h"

namespace {

// --- the fixture ----------------------------------------------------------------

struct Op {
  enum Kind { Fill, Blit, Text } kind = Fill;
  RECT dest{};
  int source = 0;
  RECT src{};
  DWORD flags = 0;
  uint32_t value = 0;  // fill value, or text colour
  int x = 0, y = 0;
  uint32_t align = 0;
  std::string text;
  std::wstring wideText;  // as the game holds it, for ExtTextOutW
};

struct Picture {
  int id = 0, width = 0, height = 0;
  std::string file;
  bool keyed = false;
  uint32_t key = 0;
};

struct Config {
  int width = 0, height = 0, depth = 0;
  std::vector<Picture> pictures;
  std::map<std::string, std::vector<std::vector<Op>>> scenes;
};

RECT readRect(std::istream& in) {
  RECT r{};
  in >> r.left >> r.top >> r.right >> r.bottom;
  return r;
}

uint32_t hexValue(const std::string& text) {
  return static_cast<uint32_t>(std::stoul(text, nullptr, 16));
}

std::wstring wide(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}

const std::vector<Config>& fixture() {
  static const std::vector<Config> configs = [] {
    std::vector<Config> out;
    std::ifstream in(std::string(BEATWICK_FIXTURES) + "/frames.txt");
    std::string line, scene;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string word;
      words >> word;
      if (word == "config") {
        out.emplace_back();
        words >> out.back().width >> out.back().height >> out.back().depth;
      } else if (word == "surface") {
        Picture p;
        std::string key;
        words >> p.id >> p.width >> p.height >> p.file >> key;
        p.keyed = key != "none";
        if (p.keyed) p.key = hexValue(key);
        out.back().pictures.push_back(p);
      } else if (word == "scene") {
        words >> scene;
      } else if (word == "frame") {
        out.back().scenes[scene].emplace_back();
      } else if (word == "fill" || word == "blt" || word == "text") {
        Op op;
        std::string hex;
        if (word == "fill") {
          words >> hex;
          op.value = hexValue(hex);
        } else if (word == "blt") {
          op.kind = Op::Blit;
          op.dest = readRect(words);
          words >> op.source;
          op.src = readRect(words);
          words >> hex;
          op.flags = hexValue(hex);
        } else {
          op.kind = Op::Text;
          std::string align;
          words >> op.x >> op.y >> hex >> align;
          op.value = hexValue(hex);
          op.align = hexValue(align);
          std::getline(words >> std::ws, op.text);
          op.wideText = wide(op.text);
        }
        out.back().scenes[scene].back().push_back(op);
      }
    }
    return out;
  }();
  return configs;
}

std::string pictureFile(const std::string& name) {
  return std::string(BEATWICK_ASSETS) + "/" + name;
}

int fontPixels(int screenWidth) {
  return 11 * std::max(screenWidth, 240) / 240;
}

// --- ours -----------------------------------------------------------------------

class Ours {
 public:
  explicit Ours(const Config& c)
      : config_(c), session_(device::testing::Session::headlessOptions(c.width, c.height, c.depth)) {
    DirectDrawCreate(nullptr, &dd_, nullptr);
    dd_->SetCooperativeLevel(nullptr, 0);
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    dd_->CreateSurface(&d, &primary_, nullptr);
    back = surface(c.width, c.height);
    for (const Picture& p : c.pictures) {
      if (p.id >= static_cast<int>(pictures.size())) pictures.resize(static_cast<size_t>(p.id) + 1);
      pictures[static_cast<size_t>(p.id)] = load(p);
    }
  }
  ~Ours() {
    for (IDirectDrawSurface* s : pictures)
      if (s) s->Release();
    back->Release();
    primary_->Release();
    dd_->Release();
  }
  Ours(const Ours&) = delete;
  Ours& operator=(const Ours&) = delete;

  HRESULT run(const Op& op) {
    switch (op.kind) {
      case Op::Fill: {
        DDBLTFX fx{};
        fx.dwSize = sizeof fx;
        fx.dwFillColor = op.value;
        return back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx);
      }
      case Op::Blit: {
        RECT dest = op.dest, src = op.src;
        return back->Blt(&dest, picture(op.source), &src, op.flags, nullptr);
      }
      case Op::Text:
        text(op);
        return DD_OK;
    }
    return DD_OK;
  }
  void flip() {
    RECT all{0, 0, config_.width, config_.height};
    RECT same = all;
    primary_->Blt(&all, back, &same, 0, nullptr);
  }
  void frame(const std::vector<Op>& ops) {
    for (const Op& op : ops) run(op);
    flip();
  }

  // The back buffer's rows, for counting what an operation changed.
  std::vector<uint8_t> backPixels() {
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    std::vector<uint8_t> out;
    if (back->Lock(nullptr, &d, 0, nullptr) != DD_OK) return out;
    const size_t row = static_cast<size_t>(config_.width) * (config_.depth / 8);
    for (int y = 0; y < config_.height; ++y) {
      const auto* line = static_cast<const uint8_t*>(d.lpSurface) + static_cast<size_t>(y) * d.lPitch;
      out.insert(out.end(), line, line + row);
    }
    back->Unlock(nullptr);
    return out;
  }
  // Raw pixel values of a picture, for counting its keyed pixels.
  std::vector<uint32_t> picturePixels(int id, int& width, int& height) {
    IDirectDrawSurface* s = picture(id);
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    std::vector<uint32_t> out;
    if (s->Lock(nullptr, &d, 0, nullptr) != DD_OK) return out;
    width = static_cast<int>(d.dwWidth);
    height = static_cast<int>(d.dwHeight);
    const int bytes = static_cast<int>(d.ddpfPixelFormat.dwRGBBitCount / 8);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        uint32_t v = 0;
        std::memcpy(&v,
                    static_cast<const uint8_t*>(d.lpSurface) + static_cast<size_t>(y) * d.lPitch + x * bytes,
                    static_cast<size_t>(bytes));
        out.push_back(v);
      }
    s->Unlock(nullptr);
    return out;
  }

  IDirectDrawSurface* back = nullptr;

 private:
  // The pictures by their recorded ids, which are small: the game holds each
  // picture's surface, and a search of a map for each call is not its cost.
  std::vector<IDirectDrawSurface*> pictures;
  IDirectDrawSurface* picture(int id) const {
    return id >= 0 && id < static_cast<int>(pictures.size()) ? pictures[static_cast<size_t>(id)] : nullptr;
  }

  IDirectDrawSurface* surface(int w, int h) {
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_WIDTH | DDSD_HEIGHT;
    d.dwWidth = static_cast<DWORD>(w);
    d.dwHeight = static_cast<DWORD>(h);
    IDirectDrawSurface* s = nullptr;
    dd_->CreateSurface(&d, &s, nullptr);
    return s;
  }
  // As Kelvara loads a picture: the file's bitmap copied onto a surface of
  // its size, keyed as recorded.
  IDirectDrawSurface* load(const Picture& p) {
    IDirectDrawSurface* s = surface(p.width, p.height);
    HBITMAP bitmap = SHLoadImageFile(wide(pictureFile(p.file)).c_str());
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    HDC target = nullptr;
    if (s->GetDC(&target) == DD_OK) {
      StretchBlt(target, 0, 0, p.width, p.height, memory, 0, 0, p.width, p.height, SRCCOPY);
      s->ReleaseDC(target);
    }
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(bitmap);
    if (p.keyed) {
      DDCOLORKEY key{p.key, p.key};
      s->SetColorKey(DDCKEY_SRCBLT, &key);
    }
    return s;
  }
  void text(const Op& op) {
    HDC dc = nullptr;
    if (back->GetDC(&dc) != DD_OK) return;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, op.value);
    SetTextAlign(dc, op.align);
    // The options the game passes (0x1), no rectangle.
    ExtTextOutW(dc, op.x, op.y, 0x1, nullptr, op.wideText.c_str(), static_cast<UINT>(op.wideText.size()),
                nullptr);
    back->ReleaseDC(dc);
  }

  const Config& config_;
  device::testing::Session session_;
  IDirectDraw* dd_ = nullptr;
  IDirectDrawSurface* primary_ = nullptr;
};

// --- what the replay must move -----------------------------------------------

int area(const RECT& r) {
  return std::max(0, static_cast<int>(r.right - r.left)) * std::max(0, static_cast<int>(r.bottom - r.top));
}

bool coversScreen(const Op& op, const Config& c) {
  return op.kind == Op::Blit && op.flags == 0 && op.dest.left <= 0 && op.dest.top <= 0 &&
         op.dest.right >= c.width && op.dest.bottom >= c.height;
}

// One block of bytes the device must move: `rows` rows of `bytes` bytes, each
// a pitch further on, copied from one buffer to another or set. Buffers are
// numbered as the floor holds them: the screen, the back buffer, then each
// picture as the device keeps it (unscaled, or scaled once for one size).
struct Move {
  bool set = false;
  int from = 0, to = 0;
  size_t fromAt = 0, toAt = 0;
  size_t fromPitch = 0, toPitch = 0;
  size_t bytes = 0;
  int rows = 0;
};

constexpr int kScreenBuffer = 0, kBackBuffer = 1;

// What a scene makes the device move, frame by frame, and the buffers the
// moves refer to (their sizes in bytes).
struct Traffic {
  double bytes = 0;
  std::vector<size_t> buffers;
  std::vector<std::vector<Move>> frames;
};

bool sameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool sameCopy(const Op& a, const Op& b) {
  return a.source == b.source && a.flags == b.flags && sameRect(a.dest, b.dest) && sameRect(a.src, b.src);
}

// A copy over the whole back buffer that repeats `cover`, the last one: the
// rows written since are read again from where it read them and written
// again, each run of them one block of rows.
void repeatCover(Traffic& t, std::vector<Move>& moves, const Move& cover, std::vector<bool>& since) {
  const auto rows = static_cast<int>(since.size());
  for (int y = 0; y < rows;) {
    if (!since[static_cast<size_t>(y)]) {
      ++y;
      continue;
    }
    int end = y + 1;
    while (end < rows && since[static_cast<size_t>(end)]) ++end;
    Move m = cover;
    m.fromAt += static_cast<size_t>(y) * m.fromPitch;
    m.toAt += static_cast<size_t>(y) * m.toPitch;
    m.rows = end - y;
    t.bytes += 2.0 * static_cast<double>(m.bytes) * m.rows;
    moves.push_back(m);
    y = end;
  }
  std::fill(since.begin(), since.end(), false);
}

// Bytes read and written by the device for one scene, every frame counted:
// a blit reads one source pixel for each destination pixel and writes it
// (keyed: only those that are not the key); text writes the pixels it
// changes and reads them first to blend; a refused blit moves nothing; the
// copy to the screen reads and writes the whole screen. The moves are the
// same bytes from where they lie: a picture drawn at its own size is read
// in place, a scaled one from its copy at the drawn size (as the device
// keeps it), a keyed row as many bytes as it writes.
Traffic sceneTraffic(Ours& ours, const Config& c, const std::vector<std::vector<Op>>& frames) {
  const int bytes = c.depth / 8;
  const size_t screenRow = static_cast<size_t>(c.width) * bytes;
  Traffic t;
  t.buffers = {screenRow * c.height, screenRow * c.height};
  std::map<int, std::vector<uint32_t>> pixels;
  std::map<int, std::pair<int, int>> sizes;
  std::map<int, int> unscaled;
  std::map<std::tuple<int, LONG, LONG, LONG, LONG, int, int>, int> scaled;
  for (const Picture& p : c.pictures) {
    pixels[p.id] = ours.picturePixels(p.id, sizes[p.id].first, sizes[p.id].second);
    unscaled[p.id] = static_cast<int>(t.buffers.size());
    t.buffers.push_back(static_cast<size_t>(sizes[p.id].first) * sizes[p.id].second * bytes);
  }
  // The last copy over the whole back buffer, and the rows written since:
  // a copy that repeats it moves only those rows, as the device does.
  const Op* cover = nullptr;
  Move coverMove;
  std::vector<bool> sinceCover(static_cast<size_t>(c.height), true);
  const auto wrote = [&](LONG top, LONG bottom) {
    for (LONG y = std::max<LONG>(top, 0); y < std::min<LONG>(bottom, c.height); ++y)
      sinceCover[static_cast<size_t>(y)] = true;
  };
  // The benchmark replays the scene over and over, its first frame after its
  // last, so the traffic counted is that of a second pass.
  for (size_t f = 0; f < 2 * frames.size(); ++f) {
    if (f == frames.size()) {
      t.bytes = 0;
      t.frames.clear();
    }
    const std::vector<Op>& ops = frames[f % frames.size()];
    std::vector<Move>& moves = t.frames.emplace_back();
    for (size_t i = 0; i < ops.size(); ++i) {
      const Op& op = ops[i];
      if (op.kind == Op::Fill) {
        if (i + 1 < ops.size() && coversScreen(ops[i + 1], c)) continue;
        t.bytes += double(c.width) * c.height * bytes;
        moves.push_back(Move{true, 0, kBackBuffer, 0, 0, 0, 0, screenRow * c.height, 1});
        wrote(0, c.height);
        continue;
      }
      if (op.kind == Op::Text) {
        std::vector<uint8_t> before = ours.backPixels();
        ours.run(op);
        std::vector<uint8_t> after = ours.backPixels();
        size_t changed = 0, first = before.size();
        for (size_t at = 0; at + bytes <= before.size(); at += bytes)
          if (std::memcmp(&before[at], &after[at], bytes) != 0) {
            ++changed;
            first = std::min(first, at);
            const auto y = static_cast<LONG>(at / screenRow);
            wrote(y, y + 1);
          }
        t.bytes += 2.0 * static_cast<double>(changed) * bytes;
        // Read and written where the text lies, as one block.
        if (changed > 0)
          moves.push_back(Move{false, kBackBuffer, kBackBuffer, first, first, 0, 0, changed * bytes, 1});
        continue;
      }
      if (ours.run(op) != DD_OK) continue;
      const bool covering = coversScreen(op, c);
      if (covering && cover && sameCopy(*cover, op)) {
        repeatCover(t, moves, coverMove, sinceCover);
        continue;
      }
      if (covering) {
        cover = &op;
        std::fill(sinceCover.begin(), sinceCover.end(), false);
      }
      const int destW = op.dest.right - op.dest.left, destH = op.dest.bottom - op.dest.top;
      RECT clipped{std::max<LONG>(op.dest.left, 0), std::max<LONG>(op.dest.top, 0),
                   std::min<LONG>(op.dest.right, c.width), std::min<LONG>(op.dest.bottom, c.height)};
      const int shown = area(clipped);
      if (shown == 0) continue;
      int written = shown;
      const Picture* picture = nullptr;
      for (const Picture& p : c.pictures)
        if (p.id == op.source) picture = &p;
      const int srcW = op.src.right - op.src.left, srcH = op.src.bottom - op.src.top;
      if ((op.flags & DDBLT_KEYSRC) && picture && picture->keyed && destW > 0 && destH > 0) {
        const std::vector<uint32_t>& from = pixels[op.source];
        const int pitch = sizes[op.source].first;
        written = 0;
        for (LONG y = clipped.top; y < clipped.bottom; ++y) {
          // Sampled at pixel centres, as the device samples.
          const int sy =
              op.src.top + static_cast<int>((2 * int64_t{y - op.dest.top} + 1) * srcH / (2 * destH));
          for (LONG x = clipped.left; x < clipped.right; ++x) {
            const int sx =
                op.src.left + static_cast<int>((2 * int64_t{x - op.dest.left} + 1) * srcW / (2 * destW));
            written += from[static_cast<size_t>(sy) * pitch + sx] != picture->key;
          }
        }
      }
      t.bytes += double(shown + written) * bytes;
      if (written == 0) continue;
      if (!covering) wrote(clipped.top, clipped.bottom);
      Move m;
      m.to = kBackBuffer;
      m.toPitch = screenRow;
      m.toAt = static_cast<size_t>(clipped.top) * screenRow + static_cast<size_t>(clipped.left) * bytes;
      m.rows = clipped.bottom - clipped.top;
      // A keyed row writes only its pixels that are not the key: on average.
      m.bytes = static_cast<size_t>(written) * bytes / static_cast<size_t>(m.rows);
      const int dx = clipped.left - op.dest.left, dy = clipped.top - op.dest.top;
      if (srcW == destW && srcH == destH) {
        m.from = unscaled[op.source];
        m.fromPitch = static_cast<size_t>(sizes[op.source].first) * bytes;
        m.fromAt = static_cast<size_t>(op.src.top + dy) * m.fromPitch +
                   static_cast<size_t>(op.src.left + dx) * bytes;
      } else {
        auto [entry, made] =
            scaled.try_emplace({op.source, op.src.left, op.src.top, srcW, srcH, destW, destH},
                               static_cast<int>(t.buffers.size()));
        if (made) t.buffers.push_back(static_cast<size_t>(destW) * destH * bytes);
        m.from = entry->second;
        m.fromPitch = static_cast<size_t>(destW) * bytes;
        m.fromAt = static_cast<size_t>(dy) * m.fromPitch + static_cast<size_t>(dx) * bytes;
      }
      moves.push_back(m);
      if (covering) coverMove = m;
    }
    t.bytes += 2.0 * c.width * c.height * bytes;
    moves.push_back(Move{false, kBackBuffer, kScreenBuffer, 0, 0, 0, 0, screenRow * c.height, 1});
  }
  return t;
}

// --- SDL2 ---------------------------------------------------------------------

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SdlSurface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

SDL_Rect sdlRect(const RECT& r) {
  return SDL_Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

class Sdl {
 public:
  Sdl(const Config& c, bool tuned) : config_(c), tuned_(tuned) {
    format_ = c.depth == 32 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_RGB565;
    screen_.reset(make(c.width, c.height));
    back_.reset(make(c.width, c.height));
    for (const Picture& p : c.pictures) {
      SDL_Surface* loaded = IMG_Load(pictureFile(p.file).c_str());
      SDL_Surface* converted = loaded ? SDL_ConvertSurfaceFormat(loaded, format_, 0) : nullptr;
      SDL_FreeSurface(loaded);
      opaque_[p.id].reset(converted);
      if (!converted) continue;
      keyed_[p.id].reset(SDL_ConvertSurfaceFormat(converted, format_, 0));
      SDL_SetColorKey(keyed_[p.id].get(), SDL_TRUE, 0);
    }
    if (!TTF_WasInit()) TTF_Init();
    font_ = TTF_OpenFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", fontPixels(c.width));
  }
  ~Sdl() {
    if (font_) TTF_CloseFont(font_);
  }
  Sdl(const Sdl&) = delete;
  Sdl& operator=(const Sdl&) = delete;

  // The tuned version's sprites, scaled and keyed once for each way a frame
  // uses them.
  void prepare(const std::vector<std::vector<Op>>& frames) {
    for (const std::vector<Op>& ops : frames)
      for (const Op& op : ops) {
        if (op.kind == Op::Text) cachedText(op);
        if (op.kind != Op::Blit) continue;
        auto k = key(op);
        if (sprites_.count(k)) continue;
        SDL_Rect src = sdlRect(op.src);
        SDL_Rect dest{0, 0, op.dest.right - op.dest.left, op.dest.bottom - op.dest.top};
        SDL_Surface* from = opaque_[op.source].get();
        SDL_Surface* sprite = dest.w > 0 && dest.h > 0 ? make(dest.w, dest.h) : nullptr;
        if (sprite && from) SDL_BlitScaled(from, &src, sprite, &dest);
        if (sprite && (op.flags & DDBLT_KEYSRC)) SDL_SetColorKey(sprite, SDL_TRUE | SDL_RLEACCEL, 0);
        sprites_[k].reset(sprite);
      }
  }

  void frame(const std::vector<Op>& ops, const std::vector<bool>& refused) {
    for (size_t i = 0; i < ops.size(); ++i) {
      if (refused[i]) continue;
      const Op& op = ops[i];
      if (op.kind == Op::Fill) {
        SDL_FillRect(back_.get(), nullptr, op.value);
      } else if (op.kind == Op::Text) {
        text(op);
      } else if (tuned_) {
        SDL_Rect dest = sdlRect(op.dest);
        SDL_BlitSurface(sprites_[key(op)].get(), nullptr, back_.get(), &dest);
      } else {
        SDL_Surface* from = (op.flags & DDBLT_KEYSRC) ? keyed_[op.source].get() : opaque_[op.source].get();
        SDL_Rect src = sdlRect(op.src), dest = sdlRect(op.dest);
        if (src.w == dest.w && src.h == dest.h) {
          SDL_BlitSurface(from, &src, back_.get(), &dest);
        } else {
          SDL_BlitScaled(from, &src, back_.get(), &dest);
        }
      }
    }
    SDL_BlitSurface(back_.get(), nullptr, screen_.get(), nullptr);
  }

 private:
  using SpriteKey = std::tuple<int, LONG, LONG, LONG, LONG, LONG, LONG, DWORD>;
  static SpriteKey key(const Op& op) {
    return {op.source,
            op.src.left,
            op.src.top,
            op.src.right - op.src.left,
            op.src.bottom - op.src.top,
            op.dest.right - op.dest.left,
            op.dest.bottom - op.dest.top,
            op.flags & DDBLT_KEYSRC};
  }
  SDL_Surface* make(int w, int h) const {
    return SDL_CreateRGBSurfaceWithFormat(0, w, h, SDL_BITSPERPIXEL(format_), format_);
  }
  SDL_Surface* render(const Op& op) const {
    if (!font_) return nullptr;
    SDL_Color colour{static_cast<Uint8>(op.value), static_cast<Uint8>(op.value >> 8),
                     static_cast<Uint8>(op.value >> 16), 255};
    return TTF_RenderUTF8_Blended(font_, op.text.c_str(), colour);
  }
  SDL_Surface* cachedText(const Op& op) {
    auto& slot = texts_[{op.text, op.value}];
    if (!slot) slot.reset(render(op));
    return slot.get();
  }
  void text(const Op& op) {
    SDL_Surface* t = tuned_ ? cachedText(op) : render(op);
    if (!t) return;
    // Centred on x, as the game's text is aligned.
    SDL_Rect at{op.x - t->w / 2, op.y, t->w, t->h};
    SDL_BlitSurface(t, nullptr, back_.get(), &at);
    if (!tuned_) SDL_FreeSurface(t);
  }

  const Config& config_;
  bool tuned_;
  Uint32 format_ = 0;
  SdlSurface screen_, back_;
  std::map<int, SdlSurface> opaque_, keyed_;
  std::map<SpriteKey, SdlSurface> sprites_;
  std::map<std::pair<std::string, uint32_t>, SdlSurface> texts_;
  TTF_Font* font_ = nullptr;
};

// --- the benchmarks -----------------------------------------------------------

const Config& configOf(const benchmark::State& state) {
  return fixture().at(static_cast<size_t>(state.range(0)));
}
const std::vector<std::vector<Op>>& sceneOf(const benchmark::State& state) {
  const Config& c = configOf(state);
  return state.range(1) == 0 ? c.scenes.at("menu") : c.scenes.at("play");
}

// Which calls of each frame the device refuses (rectangles off the
// surface): SDL would clip and draw them, so they are left out there.
std::vector<std::vector<bool>> refusals(const Config& c, const std::vector<std::vector<Op>>& frames) {
  Ours ours(c);
  std::vector<std::vector<bool>> out;
  for (const std::vector<Op>& ops : frames) {
    out.emplace_back();
    for (const Op& op : ops) out.back().push_back(ours.run(op) != DD_OK);
  }
  return out;
}

// frame_time: seconds per frame of the scene (the time column is the whole scene).
void perFrame(benchmark::State& state, size_t frames) {
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["frame_time"] =
      benchmark::Counter(static_cast<double>(state.iterations() * frames),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Each replay draws its scene twice before it is timed, as the game has
// drawn such frames before: a stretch is kept from its second use, and the
// time is that of a frame the game draws for minutes, not of its first ones.
constexpr int kWarmPasses = 2;

void replayOurs(benchmark::State& state) {
  const auto& frames = sceneOf(state);
  Ours ours(configOf(state));
  const auto scene = [&] {
    for (const std::vector<Op>& ops : frames) ours.frame(ops);
  };
  for (int pass = 0; pass < kWarmPasses; ++pass) scene();
  for (auto _ : state) scene();
  perFrame(state, frames.size());
}

void replaySdl(benchmark::State& state, bool tuned) {
  const auto& frames = sceneOf(state);
  const auto refused = refusals(configOf(state), frames);
  Sdl sdl(configOf(state), tuned);
  if (tuned) sdl.prepare(frames);
  const auto scene = [&] {
    for (size_t i = 0; i < frames.size(); ++i) sdl.frame(frames[i], refused[i]);
  };
  for (int pass = 0; pass < kWarmPasses; ++pass) scene();
  for (auto _ : state) scene();
  perFrame(state, frames.size());
}
void replaySdlPlain(benchmark::State& state) {
  replaySdl(state, false);
}
void replaySdlTuned(benchmark::State& state) {
  replaySdl(state, true);
}

constexpr size_t kPage = 4096;

uint8_t* onPage(uint8_t* p) {
  return p + (kPage - reinterpret_cast<uintptr_t>(p) % kPage) % kPage;
}

// The floor: the bytes the device must read and write for the scene
// (sceneTraffic, shown as bytes_per_frame) moved by memcpy, half of them read
// and half written, between two buffers of the screen's size: the copying
// itself at its best, caches warm.
class Floor {
 public:
  // Both buffers start on a page: where the heap happens to put them, the
  // destination may lie just past the source modulo the page, which some
  // CPUs copy many times slower, and the floor is the copying at its best.
  Floor(const Config& c, double bytes)
      : copies_(static_cast<size_t>(bytes / 2)),
        screen_(static_cast<size_t>(c.width) * c.height * (c.depth / 8)),
        storage_(2 * (screen_ + kPage)) {
    from_ = onPage(storage_.data());
    to_ = onPage(from_ + screen_);
    std::memset(from_, 1, screen_);
    std::memset(to_, 2, screen_);
  }
  void run() {
    size_t at = 0;
    for (size_t left = copies_; left > 0;) {
      const size_t n = std::min({left, screen_, screen_ - at});
      std::memcpy(to_, from_ + at, n);
      at = at + n == screen_ ? 0 : at + n;
      left -= n;
    }
  }

 private:
  size_t copies_, screen_;
  std::vector<uint8_t> storage_;
  uint8_t* from_ = nullptr;
  uint8_t* to_ = nullptr;
};

// The floor where the bytes lie: the same moves by memcpy and memset, each
// from and to buffers laid out as the device's (the screen, the back buffer,
// the pictures and their scaled copies), so a frame reads its pictures from
// wherever among megabytes of them they are, as the device must.
class FloorInPlace {
 public:
  explicit FloorInPlace(const Traffic& t) : traffic_(t) {
    for (size_t size : t.buffers) {
      auto& b = storage_.emplace_back(size + kPage, uint8_t{1});
      buffers_.push_back(onPage(b.data()));
    }
  }
  void run() {
    for (const std::vector<Move>& moves : traffic_.frames)
      for (const Move& m : moves) move(m);
  }

 private:
  void move(const Move& m) {
    uint8_t* to = buffers_[static_cast<size_t>(m.to)] + m.toAt;
    if (m.set) {
      std::memset(to, 3, m.bytes);
      return;
    }
    const uint8_t* from = buffers_[static_cast<size_t>(m.from)] + m.fromAt;
    for (int r = 0; r < m.rows; ++r, to += m.toPitch, from += m.fromPitch) std::memmove(to, from, m.bytes);
  }

  const Traffic& traffic_;
  std::vector<std::vector<uint8_t>> storage_;
  std::vector<uint8_t*> buffers_;
};

Traffic traffic(const Config& c, const std::vector<std::vector<Op>>& frames) {
  Ours ours(c);
  return sceneTraffic(ours, c, frames);
}

// Either floor over the scene's traffic, made by `make`.
template <typename Make>
void replayFloorOf(benchmark::State& state, Make make) {
  const auto& frames = sceneOf(state);
  const Traffic t = traffic(configOf(state), frames);
  auto floor = make(t);
  for (int pass = 0; pass < kWarmPasses; ++pass) floor.run();
  for (auto _ : state) {
    floor.run();
    benchmark::ClobberMemory();
  }
  perFrame(state, frames.size());
  state.counters["bytes_per_frame"] = t.bytes / static_cast<double>(frames.size());
}
void replayFloor(benchmark::State& state) {
  replayFloorOf(state, [&](const Traffic& t) { return Floor(configOf(state), t.bytes); });
}
void replayFloorInPlace(benchmark::State& state) {
  replayFloorOf(state, [](const Traffic& t) { return FloorInPlace(t); });
}

void screenshot(benchmark::State& state) {
  const Config& c = fixture().at(static_cast<size_t>(state.range(0)));
  Ours ours(c);
  ours.frame(c.scenes.at("play").back());
  const std::string file = std::string(P_tmpdir) + "/beatwick-bench-screenshot.png";
  for (auto _ : state) device::savePng(device::screen(), file);
  std::remove(file.c_str());
}

// The copy of a whole 240 × 320 × 32 back buffer to the screen by the
// blitter, with the destination a page apart from the source (skew 0) and
// 16 bytes past that, where a plain memcpy of the block is at its slowest
// on some CPUs.
void blockCopy(benchmark::State& state) {
  constexpr int kWidth = 240, kHeight = 320, kPitch = kWidth * 4;
  constexpr size_t kBytes = size_t{kPitch} * kHeight;
  std::vector<uint8_t> storage(2 * kBytes + 4 * kPage, 1);
  uint8_t* from = onPage(storage.data());
  uint8_t* to = from + kBytes + kPage + static_cast<size_t>(state.range(0));
  const device::PixelView source{from, kWidth, kHeight, kPitch, 32}, dest{to, kWidth, kHeight, kPitch, 32};
  device::gfx::BlitPlan plan;
  if (device::gfx::planBlit(dest, nullptr, source, nullptr, plan) != device::gfx::RectCheck::Ok) return;
  for (auto _ : state) {
    device::gfx::copy(dest, source, plan, nullptr);
    benchmark::ClobberMemory();
  }
}

void configs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"config", "scene"})->Unit(benchmark::kMicrosecond);
  for (size_t i = 0; i < fixture().size(); ++i)
    for (int scene : {0, 1}) b->Args({static_cast<int64_t>(i), scene});
}

}  // namespace

BENCHMARK(replayOurs)->Name("frame/ours")->Apply(configs);
BENCHMARK(replaySdlPlain)->Name("frame/sdl")->Apply(configs);
BENCHMARK(replaySdlTuned)->Name("frame/sdl_tuned")->Apply(configs);
BENCHMARK(replayFloor)->Name("frame/floor")->Apply(configs);
BENCHMARK(replayFloorInPlace)->Name("frame/floor_in_place")->Apply(configs);

BENCHMARK(blockCopy)->Name("block_copy")->ArgName("skew")->Arg(0)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(screenshot)->Name("screenshot")->ArgName("config")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
