// The device's test interface: record the device calls, make a named call
// fail, drive the clock, lose surfaces, count live objects, read the LEDs,
// and start a headless device inside a test process.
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

struct IDirectDrawSurface;

namespace device::testing {

// Trace: from startTrace() on, every device call is recorded in memory.
DEVICE_API void startTrace();
DEVICE_API void stopTrace();
DEVICE_API void clearTrace();
DEVICE_API std::vector<std::string> trace();
// The recorded lines without their leading device time, whose text starts
// with `prefix` (for example "Blt(").
DEVICE_API std::vector<std::string> traceCalls(std::string_view prefix = {});

// Faults: the next `count` calls of `function` (its trace name, e.g.
// "CreateSurface") fail with `result` and do nothing else.
DEVICE_API void failNext(std::string_view function, int64_t result, int count = 1);
DEVICE_API void clearFaults();

// Clock: device ms since start (without --tick-start). On the virtual clock,
// advance() moves time forward as presenting frames would.
DEVICE_API uint32_t now();
DEVICE_API void advance(uint32_t ms);

// What GetModuleFileNameW reports (empty: the program file's device path,
// \Program Files\<name>\<name>.exe).
DEVICE_API void setModuleFileName(const std::wstring& path);
// The program's host file (empty: the test program itself): its name is the
// device's program name, and its folder the program's read-only layer.
DEVICE_API void setProgramFile(const std::string& hostFile);

// Marks one surface lost: it reports DDERR_SURFACELOST (as destination or
// source of a blit, and from Lock and GetDC) until its Restore.
DEVICE_API void loseSurface(IDirectDrawSurface* surface);
// Marks every live surface lost (what a display change does on the platform).
DEVICE_API void loseAllSurfaces();

// Live objects, so that a test sees what a caller leaks or releases: surfaces,
// DirectDraw objects, bitmaps and fonts not yet deleted, memory contexts.
DEVICE_API int liveSurfaces();
DEVICE_API int liveDirectDrawObjects();
DEVICE_API int liveGdiObjects();
DEVICE_API int liveDCs();

// Whether LED `led` is lit (false for an LED the device lacks).
DEVICE_API bool ledOn(int led);

// A headless device for one test: virtual clock, silent audio, a fresh
// device home in a temporary folder that is removed afterwards. The options
// of headlessOptions() mount the host's root read-only at the device's root,
// so a test opens its fixtures by their host paths; what it writes lands in
// the session's storage, <home>/storage.
class DEVICE_API Session {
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
