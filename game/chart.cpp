// The chart reader: one character at a time, comments, empty lines, events
// with absolute or relative times, and the ordering check on absolute times.
// It keeps the place of what it reads, so that tools can point at it.
#include "chart.h"

#include <limits>

namespace {

constexpr uint32_t kItemsBetweenProgress = 4096;

// The chart's characters with CR LF folded into one line feed, and room to
// step back one character.
class ChartStream {
 public:
  explicit ChartStream(std::FILE* file) : file_(file) {}

  int get() {
    ChartPlace at;
    int c = raw(at);
    if (c == '\r') {
      ChartPlace nextAt;
      int next = raw(nextAt);
      if (next == '\n') {
        c = '\n';
      } else {
        unraw(next, nextAt);
      }
    }
    last_ = at;
    return c;
  }

  // Steps back over the character that get() returned last.
  void unget(int c) { unraw(c, last_); }

  // Where the character that get() returned last stands.
  ChartPlace last() const { return last_; }

  // Where the next character stands, without taking it.
  ChartPlace peekPlace(int& c) {
    c = get();
    ChartPlace at = last_;
    unget(c);
    return at;
  }

  // The rest of a comment: up to a line feed (consumed) or
  // kChartCommentReadLength characters, whichever comes first. Returns false
  // when the comment was cut before its line end.
  bool skipComment() {
    for (int i = 0; i < kChartCommentReadLength; ++i) {
      int c = get();
      if (c == EOF || c == '\n') return true;
    }
    return false;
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
  struct Pending {
    int c;
    ChartPlace at;
  };

  static bool isSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  }
  static bool isDigit(int c) { return c >= '0' && c <= '9'; }

  int raw(ChartPlace& at) {
    if (pendingCount_ > 0) {
      const Pending& p = pending_[--pendingCount_];
      at = p.at;
      return p.c;
    }
    at = next_;
    int c = file_ ? std::getc(file_) : EOF;
    if (c == '\n') {
      next_.line = next_.line < std::numeric_limits<int32_t>::max() ? next_.line + 1 : next_.line;
      next_.column = 1;
    } else if (c != EOF && next_.column < std::numeric_limits<int32_t>::max()) {
      ++next_.column;
    }
    return c;
  }
  void unraw(int c, ChartPlace at) {
    if (c != EOF && pendingCount_ < 2) pending_[pendingCount_++] = {c, at};
  }

  std::FILE* file_;
  Pending pending_[2] = {};
  int pendingCount_ = 0;
  ChartPlace next_;
  ChartPlace last_;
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

ChartReadResult readChart(std::FILE* file, const std::function<void()>& progress) {
  ChartReadResult result;
  ChartStream in(file);
  int32_t previous = 0;
  ChartEvent event;
  auto fail = [&](int32_t tick, bool notANumber) {
    result.orderError = true;
    result.errorTick = tick;
    result.errorNotANumber = notANumber;
    event.tick = tick;
    result.failed = event;
    return result;
  };
  for (uint32_t items = 1;; ++items) {
    if (progress && items % kItemsBetweenProgress == 0) progress();
    int letter = in.get();
    if (letter == EOF) break;
    if (letter == '#') {
      if (!in.skipComment()) {
        int next;
        ChartPlace at = in.peekPlace(next);
        if (next != EOF && next != '\n') result.commentCuts.push_back(at);
      }
      continue;
    }
    if (letter == '\n') continue;

    event = ChartEvent{};
    event.letter = static_cast<unsigned char>(letter);
    event.letterAt = in.last();
    int next = in.get();
    while (next == ' ' || next == '\t') next = in.get();
    event.timeAt = in.last();
    if (next == EOF) {  // a letter with no time at the end is dropped
      result.dropped = event;
      break;
    }

    if (next == '+') {
      event.relative = true;
      std::optional<int32_t> offset = in.readInt();
      if (!offset) return fail(previous, true);
      event.written = *offset;
      event.tick = ChartStream::saturate(int64_t{previous} + *offset);
    } else {
      in.unget(next);
      std::optional<int32_t> absolute = in.readInt();
      if (!absolute) return fail(previous, true);
      event.written = *absolute;
      if (*absolute <= previous) return fail(*absolute, false);
      event.tick = *absolute;
    }
    in.skipSpace();
    result.events.push_back(event);
    previous = event.tick;
  }
  return result;
}
