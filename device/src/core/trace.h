// Recording device calls for the trace and making calls fail on request
// (the device side of device/testing.h). Every public device call goes
// through here, in the shape core/api_call.h gives it.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <device/types.h>

namespace device {

// True while a trace is recorded (in memory or to --trace FILE); callers
// skip building their argument text otherwise.
bool tracing();
// Records `<ms> <function>(<arguments>) -> <result>`.
void traceCall(std::string_view function, std::string_view arguments, std::string_view result);

namespace detail {
// Whether any fault waits, so that a call without one (every call of a run)
// costs one load of a flag, in place.
extern std::atomic<bool> gFaulting;
std::optional<int64_t> takeFault(std::string_view function);
}  // namespace detail

// The injected result for this call of `function`, if a test asked for one.
inline std::optional<int64_t> fault(std::string_view function) {
  if (!detail::gFaulting.load(std::memory_order_acquire)) return std::nullopt;
  return detail::takeFault(function);
}

// Formatting of trace arguments and results (see core/api_call.h).
std::string decimal(int64_t value);          // -5
std::string hex(uint64_t value);             // 0x1F
std::string handleText(const void* handle);  // 0x1F, or NULL
std::string quoted(const wchar_t* text);     // "text" (UTF-8), or NULL
std::string quoted(std::string_view text);
std::string hresult(HRESULT value);      // 0x887600E6 or 0x0
std::string boolText(BOOL value);        // TRUE / FALSE
std::string rectText(const RECT* rect);  // {left,top,right,bottom}, or NULL
std::string dateText(DATE date);         // 45291.500000 (six places)

// A recording or a replay sees every call, traced to a file or not.
void setSessionTracing(bool on);

// --trace FILE: every recorded line also goes to the file, line by line.
bool openTraceFile(const std::string& path, std::string& error);
void closeTraceFile();

}  // namespace device
