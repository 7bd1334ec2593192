// The start and stop steps of the services that keep per-run state.
#pragma once

#include <string>

namespace device {

void createScreen(int width, int height, int depth);

// Per-run state of the window manager and the single-instance registry.
void startWindows();
void stopWindows();
// The --until moment: WM_CLOSE to the top-level window, or to the first one
// shown when there is none yet.
void closeMainWindow();
// A write the run exists for (trace, screenshot, recording) failed: says so
// once on standard error, closes the window and makes the run end with a
// failure. Safe from any thread and under any lock.
void failRun(const std::string& message);
void resetCom();
// Silences the one simple sound, so a device that stops leaves nothing mixed.
void stopSimpleSound();
// A stopped device's options back to the defaults, so that what reads them
// outside a run (a decoder opened on its own) sees no earlier run's.
void forgetOptions();

}  // namespace device
