// The device screen's framebuffer, presenting it, and saving it as PNG.
#include "core/screen.h"

#include <vector>

#include "backend/backend.h"
#include "core/clock.h"
#include "core/device_state.h"
#include "core/png_file.h"
#include "core/replay.h"
#include "core/run_state.h"

namespace device {
namespace {

// Holds the one framebuffer and its row marks, and passes both to the backend. createScreen has to
// run before drawing, as the view points into the pixels it allocates. Drawing marks rows;
// presentScreen shows them, clears the marks and counts the frame.
struct ScreenState {
  std::vector<uint8_t> pixels;
  PixelView view;
  ChangedRows changes;
  uint64_t presented = 0;
};

ScreenState& state() {
  static ScreenState instance;
  return instance;
}

}  // namespace

void createScreen(int width, int height, int depth) {
  ScreenState& s = state();
  int bytes = depth == 32 ? 4 : 2;
  // 480x800 at depth 16 takes 768000 bytes. Views handed out earlier must not be used after this.
  s.pixels.assign(static_cast<size_t>(width) * height * bytes, 0);
  s.view = PixelView{s.pixels.data(), width, height, width * bytes, depth};
  s.changes.resize(height);
  s.presented = 0;
}

PixelView screen() {
  return state().view;
}

ChangedRows& screenChanges() {
  return state().changes;
}

bool screenChangesRead() {
  return backend().readsChangedRows();
}

void presentScreen() {
  ScreenState& s = state();
  if (!running()) return;
  backend().present(s.view, s.changes);
  s.changes.clear();
  ++s.presented;
  // Last, so the count already includes this frame when the clock moves.
  replay::step(replay::Step::Frame);
}

uint64_t presentCount() {
  return state().presented;
}

bool savePng(const PixelView& p, const std::string& file) {
  return writePng(p, file);
}

}  // namespace device
