// A device trace (`<ms> <Call>(<arguments>) -> <result>` a line) read back
// as its calls with their device times.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

struct TraceCall {
  long ms = 0;
  std::string call;  // the line after the device time
};

// Every line of `trace` that has a device time, in order.
inline std::vector<TraceCall> traceCalls(const std::string& trace) {
  std::vector<TraceCall> out;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    out.push_back({std::strtol(line.c_str(), nullptr, 10), line.substr(space + 1)});
  }
  return out;
}

// The calls whose text starts with `prefix` (`Blt(`, `waveOutSetVolume(` ...).
inline std::vector<TraceCall> traceCalls(const std::string& trace, const std::string& prefix) {
  std::vector<TraceCall> out;
  for (TraceCall& c : traceCalls(trace))
    if (c.call.rfind(prefix, 0) == 0) out.push_back(std::move(c));
  return out;
}

}  // namespace test_support
