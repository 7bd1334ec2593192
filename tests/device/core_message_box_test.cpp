// The message box the device draws itself: its text wrapped to the screen,
// its parts kept on any screen, and its picture painted over the screen.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/sdl/message_box_layout.h"
#include "backend/sdl/message_box_picture.h"

namespace {

using device::sdl::Box;

// Ten pixels a code point.
int tenPerCodePoint(const std::string& s) {
  int n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return 10 * n;
}

// Edges may touch: a box equal to the outer one is inside it. x + w and y + h are one past the
// last pixel.
bool inside(const Box& inner, const Box& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

TEST(MessageBoxLayout, TextWrapsAtSpacesLineBreaksAndInsideTooLongWords) {
  struct Case {
    const char* text;
    int width;
    std::vector<std::string> lines;
  };
  // At ten pixels a code point, a width of 50 holds five. "ab cd" with its space is exactly 50 and
  // stays on one line; adding " ef" would make 80, so "ef" goes to the next.
  const Case cases[] = {
      {"short", 50, {"short"}},
      {"ab cd ef", 50, {"ab cd", "ef"}},
      {"one two three", 50, {"one", "two", "three"}},
      {"  spaced   out  ", 100, {"spaced out"}},
      {"line\nnext", 100, {"line", "next"}},
      {"a\n\nb", 100, {"a", "", "b"}},
      {"", 100, {""}},
      {"abcdefghijkl", 50, {"abcde", "fghij", "kl"}},
      // Broken between code points, never inside one.
      {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", 50, {"\u00e9\u00e9\u00e9\u00e9\u00e9", "\u00e9\u00e9"}},
      // Nothing fits: one code point a line, so the text still moves on.
      {"abc", 0, {"a", "b", "c"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(device::sdl::wrapText(c.text, c.width, tenPerCodePoint, 100), c.lines) << c.text;
  // The last argument caps the number of lines. "c" and "d" are dropped without an ellipsis here;
  // that mark is expected from messageBoxLayout below.
  EXPECT_EQ(device::sdl::wrapText("a b c d", 10, tenPerCodePoint, 2), (std::vector<std::string>{"a", "b"}));
}

TEST(MessageBoxLayout, PartsStayInTheBoxAndTheBoxOnTheScreen) {
  const std::string longText(5000, 'x');
  struct Screen {
    int w, h;
  };
  // The 5000 letters are 50000 pixels wide, so even the widest screen, 4096, needs at least 13
  // lines of them. The last screen is wide but low, which presses on the height instead.
  for (Screen s : {Screen{240, 320}, Screen{480, 800}, Screen{4096, 4096}, Screen{320, 100}}) {
    for (const std::string& text : {std::string("Cannot open a.bmp"), longText}) {
      auto l = device::sdl::messageBoxLayout(s.w, s.h, text, 26, tenPerCodePoint);
      const std::string where =
          std::to_string(s.w) + "x" + std::to_string(s.h) + ", " + std::to_string(text.size()) + " bytes";
      EXPECT_TRUE(inside(l.frame, Box{0, 0, s.w, s.h})) << where;
      EXPECT_TRUE(inside(l.captionBar, l.frame)) << where;
      EXPECT_TRUE(inside(l.body, l.frame)) << where;
      EXPECT_TRUE(inside(l.button, l.frame)) << where;
      // Touching is allowed, overlapping is not: the button may start on the row just below the
      // body's last one.
      EXPECT_GE(l.button.y, l.body.y + l.body.h) << where;
      ASSERT_FALSE(l.lines.empty()) << where;
      // The body is a whole number of lines high, so no line of text is cut through.
      EXPECT_EQ(l.body.h, static_cast<int>(l.lines.size()) * l.lineHeight) << where;
    }
  }
  // Text that does not fit ends its last line with an ellipsis.
  auto l = device::sdl::messageBoxLayout(240, 320, longText, 26, tenPerCodePoint);
  // The ellipsis is one code point but three bytes in UTF-8, so the last three bytes are compared.
  EXPECT_EQ(l.lines.back().substr(l.lines.back().size() - 3), "\u2026");
}

// Owns the surface and frees it when the test leaves, also through a failed ASSERT.
// SDL_FreeSurface takes null, so a failed creation can be held until it is checked.
struct Surface {
  SDL_Surface* s;
  explicit Surface(SDL_Surface* surface) : s(surface) {}
  ~Surface() { SDL_FreeSurface(s); }
  // Reads the raw pixel of a 16-bit surface, with no check of the bounds. The pitch counts bytes
  // and can include padding, so the row is found in bytes before the pointer becomes one to 16-bit
  // pixels.
  Uint32 at(int x, int y) const {
    return reinterpret_cast<const Uint16*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch)[x];
  }
};

TEST(MessageBoxPicture, TheBoxIsPaintedOverTheScreenAndTheRestIsKept) {
  Surface screen(SDL_CreateRGBSurfaceWithFormat(0, 240, 320, 16, SDL_PIXELFORMAT_RGB565));
  ASSERT_NE(screen.s, nullptr);
  const Uint32 green = SDL_MapRGB(screen.s->format, 0, 255, 0);
  SDL_FillRect(screen.s, nullptr, green);
  device::sdl::MessageBoxLayout l;
  Surface picture(device::sdl::messageBoxPicture(screen.s, "Error", "Cannot open \u00e9.bmp", l));
  ASSERT_NE(picture.s, nullptr) << "no font";
  // The same format is what lets raw pixels of the picture be compared with green, and lets at()
  // read them as 16 bits.
  EXPECT_EQ(picture.s->format->format, screen.s->format->format);
  ASSERT_EQ(picture.s->w, 240);
  ASSERT_EQ(picture.s->h, 320);

  EXPECT_EQ(picture.at(0, 0), green) << "the screen around the box";
  EXPECT_EQ(picture.at(239, 319), green);
  // This point lies within the frame, where the picture has the box; the source screen must still
  // be green there.
  EXPECT_EQ(screen.at(l.frame.x + 5, l.frame.y + 5), green) << "the screen itself is left alone";
  Uint8 r, g, b;
  SDL_GetRGB(picture.at(l.captionBar.x + 2, l.captionBar.y + 2), picture.s->format, &r, &g, &b);
  EXPECT_LT(r, 64);
  EXPECT_GT(b, 128) << "the caption bar";
  // Some dark pixels of text on the white body and on the button.
  auto darkIn = [&](const Box& box) {
    // Dark means a channel sum below 200 of 765. White gives 765 and the green screen at least
    // 255, so neither is counted.
    int dark = 0;
    for (int y = box.y; y < box.y + box.h; ++y) {
      for (int x = box.x; x < box.x + box.w; ++x) {
        SDL_GetRGB(picture.at(x, y), picture.s->format, &r, &g, &b);
        dark += r + g + b < 200;
      }
    }
    return dark;
  };
  EXPECT_GT(darkIn(l.body), 20) << "the text";
  // Two pixels are taken off each side, hence the 4 off the width and height, so that a dark edge
  // of the button is not counted as its text.
  EXPECT_GT(darkIn(Box{l.button.x + 2, l.button.y + 2, l.button.w - 4, l.button.h - 4}), 5) << "OK";
}

TEST(MessageBoxPicture, TinyAndOddScreensArePaintedWithinTheirPixels) {
  // Sizes smaller than any text, and strips long in one direction. Odd widths also make the pitch
  // differ from the row's own bytes: 7 pixels take 14 bytes, which SDL pads to 16.
  for (auto [w, h] : {std::pair{1, 1}, {2, 3}, {7, 5}, {4096, 8}, {8, 4096}}) {
    Surface screen(SDL_CreateRGBSurfaceWithFormat(0, w, h, 16, SDL_PIXELFORMAT_RGB565));
    ASSERT_NE(screen.s, nullptr);
    device::sdl::MessageBoxLayout l;
    Surface picture(device::sdl::messageBoxPicture(screen.s, "A caption longer than the screen",
                                                   "Some text\nover lines", l));
    ASSERT_NE(picture.s, nullptr) << w << "x" << h;
    EXPECT_EQ(picture.s->w, w);
    EXPECT_EQ(picture.s->h, h);
  }
}

}  // namespace
