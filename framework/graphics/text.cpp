// Text output: one centred line on the back buffer, and text broken into
// centred lines in a box on any device context by counting characters.
#include <cstdint>

#include <device/gdi.h>

#include "graphics/display_state.h"
#include "graphics/rect_math.h"

namespace {

// printText's model of the font: every character 8 pixels wide, every line
// 15 pixels high.
constexpr int64_t kCharWidth = 8;
constexpr int64_t kLineHeight = 15;
// Neither clipping nor an opaque background: the rectangle does not limit.
constexpr UINT kTextOptions = 1;

class BoxWriter {
 public:
  BoxWriter(HDC dc, int x, int y, int w, int h, const wchar_t* text)
      : dc_(dc), x_(x), half_(w / 2), top_(y), text_(text) {
    box_.right = clampToLong(int64_t{x} + w);
    box_.bottom = clampToLong(int64_t{y} + h);
  }

  // Characters [start, start + count) centred by the 8-pixel model; all but
  // the last line keep to the box's left edge.
  void line(size_t start, size_t count, bool last) {
    int64_t left = x_ + half_ - static_cast<int64_t>(count / 2) * kCharWidth;
    if (!last && left < x_) left = x_;
    box_.left = clampToLong(left);
    box_.top = clampToLong(top_);
    ExtTextOutW(dc_, box_.left, box_.top, kTextOptions, &box_, text_ + start, static_cast<UINT>(count),
                nullptr);
    if (!last) top_ += kLineHeight;
  }

 private:
  HDC dc_;
  int64_t x_;
  int64_t half_;
  int64_t top_;
  const wchar_t* text_;
  RECT box_ = {};
};

}  // namespace

void DDprintText(int x, int y, const wchar_t* text, COLORREF color, HFONT* font) {
  if (!gBackBuffer) return;
  HDC dc = nullptr;
  if (gBackBuffer->GetDC(&dc) != DD_OK) return;
  HGDIOBJ previous = font ? SelectObject(dc, *font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, color);
  SetTextAlign(dc, TA_CENTER | TA_TOP);
  if (!text) text = L"";
  ExtTextOutW(dc, x, y, kTextOptions, nullptr, text, static_cast<UINT>(wcslen(text)), nullptr);
  if (font) SelectObject(dc, previous);
  gBackBuffer->ReleaseDC(dc);
}

void printText(HDC dc, int x, int y, int w, int h, const wchar_t* text) {
  if (!text) text = L"";
  const size_t n = wcslen(text);
  // A line breaks at a space once longer than this many characters...
  const int64_t breakAtSpace = w / 8;
  // ...and inside a word once longer than this.
  const int64_t breakInWord = w / 7;
  BoxWriter writer(dc, x, y, w, h, text);
  size_t lineStart = 0;
  size_t lastSpace = 0;  // 0: none, so a space at index 0 never breaks
  for (size_t i = 0; i < n; ++i) {
    const int64_t run = static_cast<int64_t>(i - lineStart);
    if (text[i] == L' ') {
      if (run > breakAtSpace) {
        writer.line(lineStart, i - lineStart, false);
        lineStart = i + 1;
        lastSpace = 0;
      } else {
        lastSpace = i;
      }
    } else if (run > breakInWord) {
      if (lastSpace == 0) lastSpace = i;
      writer.line(lineStart, lastSpace - lineStart, false);
      lineStart = lastSpace;
      lastSpace = 0;
    }
  }
  writer.line(lineStart, n - lineStart, true);
}
