// Score, streak and multiplier, and the head-up display that shows them from
// the digit strips and the multiplier badge.
#include <kelvara.h>

#include <cstdint>
#include <limits>

#include "game.h"
#include "stage.h"

namespace {

constexpr int kCellCount = 6;
constexpr int kCellLeft = 14;
constexpr int kCellStep = 9;
constexpr int kCellWidth = 9;
constexpr int kCellHeight = 13;
constexpr int kStreakRowBelow = 43;
// Six cells hold at most this; larger values show as all nines rather than
// reaching past the ten glyphs of the strip.
constexpr int32_t kLargestShown = 999999;

int32_t clampToInt32(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

int multiplierFor(int32_t streak) {
  if (streak >= 50) return 4;
  if (streak >= 25) return 3;
  if (streak >= 10) return 2;
  return 1;
}

}  // namespace

void Game::addScore(int points) {
  score = clampToInt32(int64_t{score} + int64_t{multiplier} * points);
  if (score < 0) score = 0;
}

void Game::setHitKind(int kind) {
  hitKind = kind;
}

void Game::addStreak(int n) {
  if (n == 0) {
    streak = 0;
    multiplier = 1;
    return;
  }
  streak = clampToInt32(int64_t{streak} + n);
  multiplier = multiplierFor(streak);
}

void Game::drawDigit(DDImage* image, int digit, int x, int y) {
  if (!image || digit < 0 || digit > 9) return;
  int width = image->getWidth();
  int left = (width * digit) / 10;
  image->draw(left, 0, left + width / 10, image->getHeight(), x, y, kCellWidth * gStage->scale,
              kCellHeight * gStage->scale);
}

void Game::drawHud() {
  const Stage& stage = *gStage;
  if (stage.width == stage.height) return;
  const int s = stage.scale;
  const int base = (5 * stage.width) / 3 == stage.height ? 158 : 78;

  // Both rows split their value the same way: the digits from 10^5 down to 1.
  auto drawRow = [&](DDImage* image, int32_t value, int y, bool blankLeadingZeros) {
    int32_t v = value > kLargestShown ? kLargestShown : (value < 0 ? 0 : value);
    int32_t power = 100000;
    bool started = !blankLeadingZeros;
    for (int cell = 0; cell < kCellCount; ++cell, power /= 10) {
      int digit = v / power;
      v %= power;
      if (digit != 0) started = true;
      if (started || cell == kCellCount - 1)
        drawDigit(image, digit, (kCellLeft + kCellStep * cell) * s, y * s);
    }
  };

  drawRow(stage.numbers, score, base, false);
  if (multiplier != 1) {
    if (stage.multiplierImage) stage.multiplierImage->draw(6 * s, (base - 17) * s, 16 * s, 16 * s);
    drawDigit(stage.streakNumbers, multiplier, 10 * s, (base - 15) * s);
  }
  drawRow(stage.streakNumbers, streak, base + kStreakRowBelow, true);
}
