// The device's test interface: record the device calls, make a named call
// fail, drive the clock, and start a headless device inside a test process.
//
// A trace line reads `<device ms> <FunctionName>(<arguments>) -> <result>`:
// numbers decimal; flags, colours and HRESULTs 0x hex; strings in double
// quotes; the arguments those the calling program's behaviour depends on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <device/options.h>

namespace device::testing {

// Trace: from startTrace() on, every device call is recorded in memory.
void startTrace();
void stopTrace();
void clearTrace();
std::vector<std::string> trace();
// The recorded lines without their leading device time, whose text starts
// with `prefix` (for example "Blt(").
std::vector<std::string> traceCalls(std::string_view prefix = {});

// Faults: the next `count` calls of `function` (its trace name, e.g.
// "CreateSurface") fail with `result` and do nothing else.
void failNext(std::string_view function, int64_t result, int count = 1);
void clearFaults();

// Clock: device ms since start (without --tick-start). On the virtual clock,
// advance() moves time forward as presenting frames would.
uint32_t now();
void advance(uint32_t ms);

// What GetModuleFileNameW reports (empty: the program file's device path,
// \Program Files\<name>\<name>.exe).
void setModuleFileName(const std::wstring& path);
// The program's host file (empty: the test program itself): its name is the
// device's program name, and its folder the program's read-only layer.
void setProgramFile(const std::string& hostFile);

// A headless device for one test: virtual clock, silent audio, a fresh
// device home in a temporary folder that is removed afterwards. The options
// of headlessOptions() mount the host's root read-only at the device's root,
// so a test opens its fixtures by their host paths; what it writes lands in
// the session's storage, <home>/storage.
class Session {
 public:
  Session();
  explicit Session(Options options);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  const std::string& home() const { return home_; }
  static Options headlessOptions(int width = 480, int height = 800, int depth = 16);

 private:
  std::string home_;
};

}  // namespace device::testing
