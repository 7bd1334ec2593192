// The call record and the fault table behind core/trace.h and the trace part
// of device/testing.h. Calls may come from any thread (PostMessageW), so both
// are guarded by one lock.
#include "core/trace.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include <device/testing.h>

#include "core/clock.h"
#include "core/device_state.h"
#include "core/replay.h"
#include "core/utf8.h"

namespace device {
namespace {

// Keeps a log of device calls and a table of forced results, both in one shared state. traceCall
// offers a call to the replay first, then formats it for memory, the file or both. Atomic flags
// sum up the state, so a call nobody listens to costs little; they are refreshed under the lock
// when a switch changes. failNext fills the fault table and takeFault uses it up.
struct Fault {
  int64_t result = 0;
  int remaining = 0;
};

struct TraceState {
  std::mutex lock;
  bool inMemory = false;
  bool session = false;
  std::vector<std::string> lines;
  FILE* file = nullptr;
  std::string path;
  bool fileFailed = false;  // reported; nothing more is written
  std::map<std::string, Fault, std::less<>> faults;
};

TraceState& state() {
  static TraceState instance;
  return instance;
}

// Read without the lock on the hot path; a stale answer only drops or adds
// one line around the moment tracing is switched.
std::atomic<bool> gTracing{false};
// Separate from gTracing because a session alone needs the calls passed to the replay but no text:
// traceCall then returns before building a line.
std::atomic<bool> gKeepingLines{false};  // in memory or to the file
void refreshTracing(TraceState& s) {
  gKeepingLines = s.inMemory || s.file != nullptr;
  gTracing = gKeepingLines || s.session;
}

// Callers hold the lock, which is not recursive, so failRun must not lead back to code that takes
// it. The flag keeps the failure from being reported again.
void traceFileFailed(TraceState& s, int error) {
  s.fileFailed = true;
  failRun("cannot write the trace file " + s.path + ": " + std::strerror(error));
}

}  // namespace

bool tracing() {
  return gTracing.load(std::memory_order_relaxed);
}

void traceCall(std::string_view function, std::string_view arguments, std::string_view result) {
  if (!tracing()) return;
  replay::call(function, arguments, result);
  if (!gKeepingLines.load(std::memory_order_relaxed)) return;
  TraceState& s = state();
  // Builds lines like "1200 Name(arguments) -> result". traceCalls relies on the first space
  // ending the time.
  std::string line = std::to_string(clock::now());
  line += ' ';
  line += function;
  line += '(';
  line += arguments;
  line += ") -> ";
  line += result;
  std::lock_guard guard(s.lock);
  // Stored before the newline is added, which only the file needs.
  if (s.inMemory) s.lines.push_back(line);
  if (s.file && !s.fileFailed) {
    line += '\n';
    if (std::fputs(line.c_str(), s.file) == EOF || std::ferror(s.file)) traceFileFailed(s, errno);
  }
}

// Set under the lock with the table it mirrors.
std::atomic<bool> detail::gFaulting{false};

// Kept out of line so that the check before it costs a call no more.
[[gnu::noinline]] std::optional<int64_t> detail::takeFault(std::string_view function) {
  TraceState& s = state();
  std::lock_guard guard(s.lock);
  // The map's transparent comparison lets the name be looked up without building a string.
  auto it = s.faults.find(function);
  if (it == s.faults.end()) return std::nullopt;
  int64_t result = it->second.result;
  // With a count of 2, the first call leaves 1 and the second reaches 0 and removes the entry. The
  // result is copied beforehand because erasing destroys it.
  if (--it->second.remaining <= 0) s.faults.erase(it);
  gFaulting = !s.faults.empty();
  return result;
}

std::string decimal(int64_t value) {
  return std::to_string(value);
}

std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

std::string handleText(const void* handle) {
  return handle ? hex(reinterpret_cast<uintptr_t>(handle)) : "NULL";
}

std::string hresult(HRESULT value) {
  // Going through 32 bits first stops a negative value from being sign-extended: 0x80004005 would
  // otherwise print with eight leading F digits.
  return hex(static_cast<uint32_t>(value));
}

std::string boolText(BOOL value) {
  return value ? "TRUE" : "FALSE";
}

std::string rectText(const RECT* r) {
  if (!r) return "NULL";
  return "{" + decimal(r->left) + "," + decimal(r->top) + "," + decimal(r->right) + "," + decimal(r->bottom) +
         "}";
}

std::string dateText(DATE date) {
  char text[48];
  std::snprintf(text, sizeof text, "%.6f", date);
  return text;
}

std::string quoted(const wchar_t* text) {
  if (!text) return "NULL";
  return quoted(utf8(text));
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    // A newline is escaped so that the call stays on one line of the trace.
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  out += '"';
  return out;
}

void setSessionTracing(bool on) {
  TraceState& s = state();
  std::lock_guard guard(s.lock);
  s.session = on;
  refreshTracing(s);
}

bool openTraceFile(const std::string& path, std::string& error) {
  TraceState& s = state();
  std::lock_guard guard(s.lock);
  s.file = std::fopen(path.c_str(), "w");
  if (!s.file) {
    error = "cannot write the trace file " + path + ": " + std::strerror(errno);
    return false;
  }
  s.path = path;
  s.fileFailed = false;
  // Line buffering hands each line over as it ends, so the trace is there up to the last call if
  // the program dies.
  std::setvbuf(s.file, nullptr, _IOLBF, 0);
  refreshTracing(s);
  return true;
}

void closeTraceFile() {
  TraceState& s = state();
  std::lock_guard guard(s.lock);
  // fclose runs even after an earlier failure; only the second report is held back.
  if (s.file && std::fclose(s.file) != 0 && !s.fileFailed) traceFileFailed(s, errno);
  s.file = nullptr;
  refreshTracing(s);
}

}  // namespace device

namespace device::testing {

void startTrace() {
  TraceState& s = state();
  std::lock_guard guard(s.lock);
  s.inMemory = true;
  refreshTracing(s);
}

void stopTrace() {
  TraceState& s = state();
  std::lock_guard guard(s.lock);
  s.inMemory = false;
  refreshTracing(s);
}

void clearTrace() {
  TraceState& s = state();
  std::lock_guard guard(s.lock);
  s.lines.clear();
}

std::vector<std::string> trace() {
  TraceState& s = state();
  std::lock_guard guard(s.lock);
  return s.lines;
}

std::vector<std::string> traceCalls(std::string_view prefix) {
  std::vector<std::string> out;
  // trace() returns a copy, so the lock is free again while the loop runs.
  for (const std::string& line : trace()) {
    size_t space = line.find(' ');
    std::string_view call = std::string_view(line).substr(space == std::string::npos ? 0 : space + 1);
    // The prefix is matched after the time, so "Get" finds all calls whose names begin that way
    // and "Name(" just one function.
    if (call.substr(0, prefix.size()) == prefix) out.emplace_back(call);
  }
  return out;
}

void failNext(std::string_view function, int64_t result, int count) {
  TraceState& s = state();
  std::lock_guard guard(s.lock);
  if (count <= 0) return;
  // A second request for the same function replaces the first; the counts do not add up.
  s.faults[std::string(function)] = Fault{result, count};
  detail::gFaulting = true;
}

void clearFaults() {
  TraceState& s = state();
  std::lock_guard guard(s.lock);
  s.faults.clear();
  detail::gFaulting = false;
}

}  // namespace device::testing
