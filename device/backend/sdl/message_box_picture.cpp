// Painting the device's own message box: flat boxes and the device's text
// coverage blended on an XRGB8888 canvas, then converted to the screen's
// format. Every pixel written is clipped to the canvas and to its part.
#include "backend/sdl/message_box_picture.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "text/font_face.h"

namespace device::sdl {
namespace {

struct Colour {
  uint8_t r, g, b;
};

constexpr Colour kBorder{64, 64, 64};
constexpr Colour kBody{255, 255, 255};
constexpr Colour kCaptionBar{31, 78, 168};
constexpr Colour kCaptionText{255, 255, 255};
constexpr Colour kText{0, 0, 0};
constexpr Colour kButton{232, 232, 232};

// Draws on a surface it does not own; messageBoxPicture frees it. blend addresses pixels as four
// bytes each, so the surface must be a 32-bit one.
class Canvas {
 public:
  explicit Canvas(SDL_Surface* surface) : s_(surface) {}

  void fill(const Box& b, Colour c) {
    SDL_Rect r{b.x, b.y, b.w, b.h};
    SDL_FillRect(s_, &r, SDL_MapRGB(s_->format, c.r, c.g, c.b));
  }

  // A box with a one-pixel border.
  void panel(const Box& b, Colour face) {
    fill(b, kBorder);
    // The face covers all but the outermost pixel on each side, and what remains of the first fill
    // is the border.
    fill(Box{b.x + 1, b.y + 1, b.w - 2, b.h - 2}, face);
  }

  // `utf8` with its cell's top-left at (x, y), blended towards `colour`
  // and clipped to `clip`.
  void text(const text::FontSpec& font, const std::string& utf8, int x, int y, const Box& clip,
            Colour colour) {
    const text::Coverage* c = text::render(font, utf8);
    if (!c) return;
    for (int row = 0; row < c->height; ++row) {
      // The runs of a row lie between its entry in rowRuns and the next one; pixels outside the
      // runs are left untouched.
      for (uint32_t r = c->rowRuns[row]; r < c->rowRuns[row + 1]; ++r) {
        for (int col = c->runs[r].begin; col < c->runs[r].end; ++col)
          blend(x + col, y + row, c->alpha[static_cast<size_t>(row) * c->width + col], clip, colour);
      }
    }
  }

 private:
  void blend(int x, int y, uint8_t alpha, const Box& clip, Colour c) {
    // The canvas test keeps the write inside the pixel memory, the clip test keeps text inside its
    // own part of the box.
    if (x < 0 || y < 0 || x >= s_->w || y >= s_->h || !contains(clip, x, y)) return;
    auto* p = reinterpret_cast<uint8_t*>(s_->pixels) + static_cast<ptrdiff_t>(y) * s_->pitch + 4 * x;
    uint32_t pixel;
    std::memcpy(&pixel, p, 4);
    uint8_t r, g, b;
    SDL_GetRGB(pixel, s_->format, &r, &g, &b);
    auto mix = [alpha](uint8_t under, uint8_t over) {
      // Adding 127 rounds to the nearest value. Alpha 0 leaves `under` as it was and 255 gives
      // `over` exactly; black over white at alpha 128 gives 32512 / 255 = 127.
      return static_cast<uint8_t>((under * (255 - alpha) + over * alpha + 127) / 255);
    };
    pixel = SDL_MapRGB(s_->format, mix(r, c.r), mix(g, c.g), mix(b, c.b));
    std::memcpy(p, &pixel, 4);
  }

  SDL_Surface* s_;
};

// Centred in `box` vertically, and horizontally too when `centred`.
void textIn(Canvas& canvas, const text::FontSpec& font, const std::string& utf8, const Box& box, int left,
            bool centred, Colour colour) {
  int advance = 0, height = 0;
  if (!text::measure(font, utf8, advance, height)) return;
  // Text wider than the box gets a negative offset when centred and loses both ends to the clip;
  // left-aligned text loses its right end.
  int x = centred ? box.x + (box.w - advance) / 2 : box.x + left;
  canvas.text(font, utf8, x, box.y + (box.h - height) / 2, box, colour);
}

}  // namespace

// Returns a new surface in the screen's format, which the caller has to free, or null on failure.
// `layout` is filled before the canvas exists, so it may be set even when null comes back.
SDL_Surface* messageBoxPicture(SDL_Surface* screen, std::string_view caption, std::string_view text,
                               MessageBoxLayout& layout) {
  const text::FontSpec regular = text::defaultSpec(screen->w);
  const text::FontSpec bold{regular.emPixels, true};
  int advance = 0, lineHeight = 0;
  // Measured for the line height; the advance is not used.
  if (!text::measure(regular, "Ag", advance, lineHeight)) return nullptr;
  auto measure = [&regular](const std::string& s) {
    int w = 0, h = 0;
    // Text that cannot be measured counts as zero wide, so wrapping treats it as fitting.
    return text::measure(regular, s, w, h) ? w : 0;
  };
  layout = messageBoxLayout(screen->w, screen->h, text, lineHeight, measure);

  SDL_Surface* canvasSurface =
      SDL_CreateRGBSurfaceWithFormat(0, screen->w, screen->h, 32, SDL_PIXELFORMAT_RGB888);
  if (!canvasSurface) return nullptr;
  // The box is painted over a copy of the screen, so the picture shows the screen around it and
  // `screen` itself is not altered.
  SDL_BlitSurface(screen, nullptr, canvasSurface, nullptr);
  Canvas canvas(canvasSurface);
  const MessageBoxLayout& l = layout;
  canvas.panel(l.frame, kBody);
  canvas.fill(l.captionBar, kCaptionBar);
  textIn(canvas, bold, std::string(caption), l.captionBar, l.padding, false, kCaptionText);
  for (size_t i = 0; i < l.lines.size(); ++i) {
    // Each line has a box of its own, which centres it vertically and clips it to its row.
    Box line{l.body.x, l.body.y + static_cast<int>(i) * l.lineHeight, l.body.w, l.lineHeight};
    textIn(canvas, regular, l.lines[i], line, 0, false, kText);
  }
  canvas.panel(l.button, kButton);
  textIn(canvas, bold, kOkLabel, l.button, 0, true, kText);

  // The conversion makes a separate surface, so the canvas is freed whether or not it succeeded.
  SDL_Surface* picture = SDL_ConvertSurface(canvasSurface, screen->format, 0);
  SDL_FreeSurface(canvasSurface);
  return picture;
}

}  // namespace device::sdl
