// The small system calls beside the window manager: the tick count, message
// boxes, the module file name and the shell's switches.
#include <cstdio>
#include <mutex>

#include <device/testing.h>
#include <device/window.h>

#include <device/options.h>

#include "backend/backend.h"
#include "core/api_call.h"
#include "core/clock.h"
#include "core/device_state.h"
#include "core/run_state.h"
#include "core/utf8.h"
#include "files/file_layers.h"
#include "window/window_table.h"

namespace device::windows {
namespace {

// An empty string means that no override is set. The string is built on first use, so it is ready
// whichever caller comes first.
std::wstring& moduleOverride() {
  static std::wstring path;
  return path;
}

// An override replaces the whole path, folder included. Otherwise the path is put together on each
// call, so a program named demo gives its folder followed by \demo.exe.
std::wstring modulePath() {
  if (!moduleOverride().empty()) return moduleOverride();
  std::wstring name = files::programName();
  return files::joinPath(files::programFolder()) + L"\\" + name + L".exe";
}

}  // namespace
}  // namespace device::windows

namespace device::testing {
void setModuleFileName(const std::wstring& path) {
  windows::moduleOverride() = path;
}
void setProgramFile(const std::string& hostFile) {
  files::setProgramFile(hostFile);
}
}  // namespace device::testing

namespace device::windows {
namespace {

// The result is IDOK whether the text went to a box or to standard error, so callers cannot tell
// the two apart. A null caption becomes "Error".
int messageBox(LPCWSTR text, LPCWSTR caption) {
  std::string captionText = utf8(caption ? caption : L"Error");
  std::string bodyText = utf8(text);
  // The tests run in this order so that the backend is asked only while the device runs and is not
  // headless. A backend that returns false also leads to the printed line, so the text still comes
  // out.
  if (!device::running() || device::options().headless || !backend().messageBox(captionText, bodyText)) {
    std::fprintf(stderr, "%s: %s\n", printable(captionText).c_str(), printable(bodyText).c_str());
    std::fflush(stderr);
  }
  return IDOK;
}

// A result equal to size means the path was cut. For a path of 10 characters, size 11 stores it
// whole and returns 10, while size 5 stores 4 characters and the terminator and returns 5. A
// non-null module leaves an empty string and returns 0.
DWORD moduleFileName(HMODULE module, LPWSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  // Only the program file is known here; a module handle names nothing else.
  std::wstring path = module ? std::wstring() : modulePath();
  size_t copied = std::min<size_t>(path.size(), size - 1);
  path.copy(buffer, copied);
  buffer[copied] = L'\0';
  return copied < path.size() ? size : static_cast<DWORD>(copied);
}

}  // namespace
}  // namespace device::windows

using device::args;
using device::boolText;
using device::decimal;
using device::handleText;
using device::hex;
using device::quoted;
namespace api = device::api;

// The sum is kept in 32 bits and wraps: a start of 0xFFFFFFF0 plus 0x20 gives 0x10.
DWORD GetTickCount() {
  DWORD ticks = device::options().tickStart + device::clock::now();
  return api::record("GetTickCount", ticks, decimal, api::noArgs);
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  return api::call(
      "MessageBoxW", decimal, [&] { return device::windows::messageBox(text, caption); },
      [&] { return args(handleText(owner), quoted(text), quoted(caption), hex(type)); });
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  return api::call(
      "GetModuleFileNameW", decimal, [&] { return device::windows::moduleFileName(module, buffer, size); },
      [&] { return module ? "module" : "NULL"; });
}

BOOL DisableThreadLibraryCalls(HMODULE) {
  return api::record("DisableThreadLibraryCalls", TRUE, boolText, api::noArgs);
}

// The state is only written to the trace. The result tells whether the handle is a live window of
// this process.
BOOL SHFullScreen(HWND window, DWORD state) {
  return api::call(
      "SHFullScreen", boolText, [&] { return device::windows::local(window) ? TRUE : FALSE; },
      [&] { return args(handleText(window), hex(state)); });
}

BOOL AllKeys(BOOL all) {
  return api::call(
      "AllKeys", boolText, [] { return TRUE; }, [&] { return boolText(all); });
}
