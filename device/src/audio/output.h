// Where the mixer's sound goes: the backend's sound device, or the silent
// sink that consumes it at the device clock's pace (headless, --audio none),
// so that on the virtual clock a song ends at a deterministic device time.
#pragma once

#include <cstdint>
#include <functional>

namespace device::audio {

// Starts the output for the running device once; later calls do nothing.
void ensureOutput();
// A stream is playing: the end of a song is noticed on the program's thread,
// so an idle program must still look now and then.
bool playing();

// Work for the program's thread whenever the clock moved and the output with
// it (for instance noticing that a song has ended).
int addTickHook(std::function<void()> hook);
void removeTickHook(int id);

}  // namespace device::audio
