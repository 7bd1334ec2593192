// Recording a run (--record) and replaying it (--replay). What the program
// cannot predict reaches it through a few moments of the device: the clock
// moving at a poll of the queue, a presented frame or an idle poll; input
// delivered at a poll; the end of the music; the music's position. A
// recording notes each of them in order, with the device calls the program
// made in between (in full where they are rare, as a digest every few frames
// where they draw). A replay hands the same moments back and stops at the
// first call that differs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <device/options.h>

#include "core/input.h"
#include "core/replay_file.h"

namespace device::replay {

// Started by the device start after the backend is open. Recording reads
// the state files from the device home for the header.
bool startRecording(const std::string& path, const Options& options, std::string& error);
// Reads and checks the replay against the options (a screen, depth or tick
// start given on the command line must match the recording) and fills in
// what the recording fixes. Call before the device starts its parts.
bool loadReplay(const std::string& path, Options& options, std::string& error);
// Begins handing the loaded replay back; `paced` keeps the recorded pace.
void startReplay(bool paced);
// Ends either; false (with the reason in `error`) when the recording could
// not be written or the program ended before the replay did.
bool finish(std::string& error);

bool recording();
bool replaying();

// The clock at one of its moments: moved as the clock says (and noted when
// recording), or as the replay says.
void step(Step kind);
// The device closed the window at --until, or the music played to its end;
// false when replaying: the replay decides (see the items it hands back).
bool deviceEvent(Item::Kind kind);
// Input on its way to the window. Recording notes each event; replaying
// replaces `events` with the recorded ones of this poll.
void deliverInput(std::vector<InputEvent>& events);
// A value read from the sound device's progress (frames played).
uint64_t position(uint64_t frames);
// Every traced device call.
void call(std::string_view function, std::string_view arguments, std::string_view result);

// How often a digest of the drawing calls is checked, in frames.
inline constexpr uint32_t kFramesPerCheck = 8;

}  // namespace device::replay
