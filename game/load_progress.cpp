// Drawn with the display's own text, so it needs none of the images that the
// load may run without.
#include "load_progress.h"

#include <kelvara.h>

#include <device/files.h>

#include "game.h"
#include "stage.h"

namespace {

constexpr COLORREF kTextColour = 0xc8c8c8;

}  // namespace

void LoadProgress::update(double done) {
  ++stretches_;
  if (stretches_ < kQuietStretches || (stretches_ - kQuietStretches) % kStretchesBetween != 0) return;
  int percent = static_cast<int>(done * 100);
  percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
  wchar_t text[32];
  wsprintfW(text, L"Loading the track: %d%%", percent);
  EraseScreen();
  if (gStage) DDprintText(gStage->width / 2, gStage->height / 2, text, kTextColour, nullptr);
  FlipScreen();
}
