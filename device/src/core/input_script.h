// The --input script: one timed event a line (`MS down X Y`, `MS move X Y`,
// `MS up X Y`, `MS key VK`, `MS focus lost`, `MS focus gained`, `MS close`),
// `#` starting a comment, times never going back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/input.h"

namespace device {

struct ScriptEvent {
  uint32_t atMs = 0;
  InputEvent event;
};

// One line without its comment (`MS verb ...`): returns what is wrong, or
// an empty text.
std::string parseInputLine(std::string_view line, uint32_t& atMs, InputEvent& event);

// On a malformed line returns false with `input script line N: <what>`.
bool parseInputScript(std::string_view text, std::vector<ScriptEvent>& events, std::string& error);

}  // namespace device
