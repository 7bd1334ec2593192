// The chart reader: one character at a time, comments, empty lines, events
// with absolute or relative times, and the ordering check on absolute times.
#include "chart.h"

#include <limits>
#include <optional>

namespace {

constexpr int kCommentReadLength = 259;  // what one line read of a 260-character buffer takes

// The chart's characters with CR LF folded into one line feed, and room to
// step back one character.
class ChartStream {
 public:
  explicit ChartStream(std::FILE* file) : file_(file) {}

  int get() {
    int c = raw();
    if (c != '\r') return c;
    int next = raw();
    if (next == '\n') return '\n';
    unraw(next);
    return '\r';
  }

  void unget(int c) { unraw(c); }

  // The rest of a comment: up to a line feed (consumed) or kCommentReadLength
  // characters, whichever comes first.
  void skipComment() {
    for (int i = 0; i < kCommentReadLength; ++i) {
      int c = get();
      if (c == EOF || c == '\n') return;
    }
  }

  void skipSpace() {
    int c = get();
    while (isSpace(c)) c = get();
    unget(c);
  }

  // A decimal integer after optional white space and an optional sign,
  // saturated to 32 bits. Nothing when no digit follows.
  std::optional<int32_t> readInt() {
    skipSpace();
    int c = get();
    bool negative = c == '-';
    if (c == '-' || c == '+') c = get();
    if (!isDigit(c)) {
      unget(c);
      return std::nullopt;
    }
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t magnitude = 0;
    for (; isDigit(c); c = get()) {
      if (magnitude < kLimit) magnitude = magnitude * 10 + (c - '0');
    }
    unget(c);
    return saturate(negative ? -magnitude : magnitude);
  }

  static int32_t saturate(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
  }

 private:
  static bool isSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  }
  static bool isDigit(int c) { return c >= '0' && c <= '9'; }

  int raw() {
    if (pendingCount_ > 0) return pending_[--pendingCount_];
    return file_ ? std::getc(file_) : EOF;
  }
  void unraw(int c) {
    if (c != EOF && pendingCount_ < 2) pending_[pendingCount_++] = c;
  }

  std::FILE* file_;
  int pending_[2] = {};
  int pendingCount_ = 0;
};

}  // namespace

NoteKind noteKindFor(unsigned char letter) {
  switch (letter) {
    case 'M':
      return NoteKind::Middle;
    case 'L':
      return NoteKind::Left;
    case 'R':
      return NoteKind::Right;
    case '<':
      return NoteKind::LeftChord;
    case '>':
      return NoteKind::RightChord;
    case 'v':
      return NoteKind::OuterChord;
    default:
      return NoteKind::None;
  }
}

ChartReadResult readChart(std::FILE* file) {
  ChartReadResult result;
  ChartStream in(file);
  int32_t previous = 0;
  auto fail = [&](int32_t tick) {
    result.orderError = true;
    result.errorTick = tick;
    return result;
  };
  for (;;) {
    int letter = in.get();
    if (letter == EOF) break;
    if (letter == '#') {
      in.skipComment();
      continue;
    }
    if (letter == '\n') continue;

    int next = in.get();
    while (next == ' ' || next == '\t') next = in.get();
    if (next == EOF) break;  // a letter with no time at the end is dropped

    int32_t tick;
    if (next == '+') {
      std::optional<int32_t> offset = in.readInt();
      if (!offset) return fail(previous);
      tick = ChartStream::saturate(int64_t{previous} + *offset);
    } else {
      in.unget(next);
      std::optional<int32_t> absolute = in.readInt();
      if (!absolute) return fail(previous);
      if (*absolute <= previous) return fail(*absolute);
      tick = *absolute;
    }
    in.skipSpace();
    result.events.push_back({static_cast<unsigned char>(letter), tick});
    previous = tick;
  }
  return result;
}
