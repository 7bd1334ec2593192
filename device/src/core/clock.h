// The device clock. Everything in the device that moves with time (sound
// output, the end of a song, scripted input, screenshots) reads this one
// clock, so a run on the virtual clock is deterministic.
#pragma once

#include <cstdint>
#include <functional>

namespace device::clock {

// Starts the clock at 0: real, or virtual with `step` ms per presented frame.
void start(bool isVirtual, uint32_t step);

// Device milliseconds since start (32 bits, wrapping); GetTickCount adds
// --tick-start to it.
uint32_t now();
// Real clock: takes the time from the system clock. Virtual clock: no change.
// Called on every poll of the message queue; runs the listeners.
void update();
// Virtual clock: one presented frame moves time by the step.
void framePresented();
// Virtual clock: the program is idle (polling an empty queue without
// presenting); time jumps to the next scheduled moment, if there is one.
void idle();
void advance(uint32_t ms);
bool isVirtual();
// A moment something will happen (a scripted event, a screenshot, --until):
// an idle virtual clock jumps there.
void schedule(uint32_t atMs);
// Milliseconds from now to the next scheduled moment; -1 when none is due.
int64_t untilNextScheduled();

// Called with the new time whenever the clock moves, on the program's thread.
using Listener = std::function<void(uint32_t nowMs)>;
int addListener(Listener listener);
void removeListener(int id);

}  // namespace device::clock
