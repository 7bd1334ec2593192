// The progress bar: one line rewritten in place, ended when the step ends.
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace {

// Shows progress by rewriting one terminal line. The constructor draws 0%, update redraws as work
// is done, and the destructor fills the bar and ends the line.
constexpr double kShownFromSeconds = 5.0;
constexpr int kWidth = 30;

}  // namespace

Progress::Progress(const char* what, double total, double songSeconds)
    : what_(what), total_(total > 0 ? total : 1), shown_(songSeconds > kShownFromSeconds && isatty(2)) {
  update(0);
}

Progress::~Progress() {
  if (!shown_) return;
  update(total_);
  std::fputc('\n', stderr);
}

void Progress::update(double done) {
  if (!shown_) return;
  double fraction = done / total_;
  if (fraction < 0) fraction = 0;
  if (fraction > 1) fraction = 1;
  const int percent = static_cast<int>(fraction * 100);
  // Skips the redraw until the whole percent changes; lastPercent_ starts at -1, so 0% is drawn.
  if (percent == lastPercent_) return;
  lastPercent_ = percent;
  // 50% fills 15 of 30 cells.
  const int filled = percent * kWidth / 100;
  char bar[kWidth + 1];
  for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[kWidth] = '\0';
  std::fprintf(stderr, "\r%-10s [%s] %3d%%", what_, bar, percent);
  std::fflush(stderr);
}
