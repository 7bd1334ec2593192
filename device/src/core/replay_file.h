// The replay file (--record, --replay): a version line, the recorded run's
// device options, and one item a line of what the device handed the program,
// in the order it happened. docs/replay.md describes the format.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <device/types.h>

#include "core/input.h"

namespace device::replay {

inline constexpr const char* kVersionLine = "beatwick-replay 1";

// The moments the device's clock may move: a poll of the message queue, a
// presented frame, an idle poll.
enum class Step : char { Poll = 'p', Frame = 'f', Idle = 'i' };

struct Item {
  enum class Kind { Step, Input, Until, Complete, Position, Call, Check };
  Kind kind = Kind::Step;
  uint32_t line = 0;  // in the file, for messages
  Step step = Step::Poll;
  uint32_t deltaMs = 0;  // Step: how far the clock moved
  uint32_t atMs = 0;     // Input, Until, Complete: device time
  InputEvent input;
  uint64_t value = 0;  // Position: frames; Check: digest
  std::string call;    // Call: `Name(arguments) -> result`
};

struct Header {
  int screenWidth = 480;
  int screenHeight = 800;
  int depth = 16;
  uint32_t tickStart = 0;
  int32_t audioOffsetMs = 0;
  std::string clock = "real";
  std::map<std::string, std::string> stateFiles;  // name -> contents at the start
};

struct Recording {
  Header header;
  std::vector<Item> items;
};

// On a malformed file returns false with `replay line N: <what is wrong>`.
// Exported for the device's tools (beatwick-calibrate reads a recorded run).
DEVICE_API bool parse(std::string_view text, Recording& recording, std::string& error);

// The text of an input event as a replay line (the input script's syntax).
std::string inputLine(uint32_t atMs, const InputEvent& event);

// Writes a recording as it happens. Runs of identical step lines are kept as
// one line and `* N` (N more times).
class Writer {
 public:
  bool open(const std::string& path, const Header& header, std::string& error);
  // Flushes and closes; false when any write failed.
  bool close();
  bool isOpen() const { return file_ != nullptr; }
  bool failed() const { return failed_; }

  void step(Step kind, uint32_t deltaMs);
  // A line of its own (an input, an event, a call, a check).
  void line(std::string_view text);

 private:
  void endStepLine();
  void flushRepeats();
  void put(std::string_view text);

  FILE* file_ = nullptr;
  bool failed_ = false;
  std::string buffer_;
  std::string current_;   // the step line being built
  std::string previous_;  // the last step line written
  uint32_t stepsInLine_ = 0;
  uint32_t repeats_ = 0;
};

}  // namespace device::replay
