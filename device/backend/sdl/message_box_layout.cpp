// Message box geometry and line wrapping (pure arithmetic, tested on its own).
#include "backend/sdl/message_box_layout.h"

#include <algorithm>

namespace device::sdl {
namespace {

// Bytes of the UTF-8 sequence at text[i]; a stray byte counts as one.
size_t codePointLength(std::string_view text, size_t i) {
  auto c = static_cast<unsigned char>(text[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  return std::min(n, text.size() - i);
}

class Wrapper {
 public:
  Wrapper(int width, const MeasureText& measure, size_t maxLines)
      : width_(width), measure_(measure), maxLines_(maxLines) {}

  bool full() const { return lines_.size() >= maxLines_; }

  void word(std::string_view word) {
    std::string candidate = line_.empty() ? std::string(word) : line_ + ' ' + std::string(word);
    if (fits(candidate)) {
      line_ = std::move(candidate);
      return;
    }
    if (!line_.empty()) endLine();
    if (fits(std::string(word))) {
      line_ = std::string(word);
      return;
    }
    // Wider than a line on its own: broken between code points, at least
    // one to a line so that the text always moves on.
    for (size_t i = 0; i < word.size() && !full();) {
      size_t n = codePointLength(word, i);
      std::string longer = line_ + std::string(word.substr(i, n));
      if (!line_.empty() && !fits(longer)) {
        endLine();
        continue;
      }
      line_ = std::move(longer);
      i += n;
    }
  }

  void endLine() {
    if (!full()) lines_.push_back(std::move(line_));
    line_.clear();
  }

  std::vector<std::string> lines() && { return std::move(lines_); }

 private:
  bool fits(const std::string& s) const { return measure_(s) <= width_; }

  int width_;
  const MeasureText& measure_;
  size_t maxLines_;
  std::string line_;
  std::vector<std::string> lines_;
};

}  // namespace

std::vector<std::string> wrapText(std::string_view text, int width, const MeasureText& measure,
                                  size_t maxLines) {
  Wrapper wrapper(width, measure, maxLines);
  size_t start = 0;
  while (start <= text.size() && !wrapper.full()) {
    size_t end = std::min(text.find('\n', start), text.size());
    std::string_view paragraph = text.substr(start, end - start);
    size_t w = 0;
    while (w < paragraph.size() && !wrapper.full()) {
      size_t next = paragraph.find_first_of(" \t\r", w);
      if (next == std::string_view::npos) next = paragraph.size();
      if (next > w) wrapper.word(paragraph.substr(w, next - w));
      w = next + 1;
    }
    wrapper.endLine();
    start = end + 1;
  }
  return std::move(wrapper).lines();
}

MessageBoxLayout messageBoxLayout(int screenWidth, int screenHeight, std::string_view text, int lineHeight,
                                  const MeasureText& measure) {
  MessageBoxLayout l;
  l.lineHeight = std::max(1, lineHeight);
  // Smaller gaps on a screen too short for the usual ones, so that the
  // caption, a line and the button still fit (down to three lines' height).
  l.padding = std::clamp((screenHeight - 3 * l.lineHeight) / 5, 1, std::max(1, l.lineHeight / 2));
  const int p = l.padding;
  const int margin = std::max(1, screenWidth / 24);
  l.frame.x = margin;
  l.frame.w = std::max(1, screenWidth - 2 * margin);
  const int inner = std::max(1, l.frame.w - 2 * p);
  const int bar = l.lineHeight + p;
  const int buttonHeight = l.lineHeight + p;
  // The caption bar, a gap, the text, a gap, the button and a gap.
  const int fixed = bar + p + p + buttonHeight + p;
  const int room = screenHeight - 2 * margin - fixed;
  const size_t maxLines = static_cast<size_t>(std::max(1, room / l.lineHeight));
  l.lines = wrapText(text, inner, measure, maxLines + 1);
  if (l.lines.size() > maxLines) {
    l.lines.resize(maxLines);
    l.lines.back() += "\u2026";
  }
  const int textHeight = static_cast<int>(l.lines.size()) * l.lineHeight;
  l.frame.h = fixed + textHeight;
  l.frame.y = std::max(0, (screenHeight - l.frame.h) / 2);
  l.captionBar = Box{l.frame.x, l.frame.y, l.frame.w, bar};
  l.body = Box{l.frame.x + p, l.frame.y + bar + p, inner, textHeight};
  const int buttonWidth =
      std::clamp(measure(kOkLabel) + 2 * l.lineHeight, std::min(screenWidth / 4, l.frame.w), l.frame.w);
  l.button =
      Box{l.frame.x + (l.frame.w - buttonWidth) / 2, l.body.y + textHeight + p, buttonWidth, buttonHeight};
  return l;
}

}  // namespace device::sdl
