// Any bytes as an --input script: the parser either accepts every line or
// names one, and what it accepts keeps its promises (times never go back).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/input_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<device::ScriptEvent> events;
  std::string error;
  bool ok = device::parseInputScript(text, events, error);
  if (!ok && (error.rfind("input script line ", 0) != 0 || !events.empty())) std::abort();
  for (size_t i = 1; i < events.size(); ++i)
    if (events[i].atMs < events[i - 1].atMs) std::abort();
  for (const device::ScriptEvent& e : events)
    if (e.event.x < -65535 || e.event.x > 65535 || e.event.y < -65535 || e.event.y > 65535) std::abort();
  return 0;
}
