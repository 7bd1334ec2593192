// The small system calls beside the window manager: the tick count, message
// boxes, the module file name and the shell's switches.
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include <device/testing.h>
#include <device/window.h>

#include "backend/backend.h"
#include "core/clock.h"
#include "core/device_state.h"
#include "core/trace.h"
#include "window/window_table.h"

namespace device::windows {
namespace {

std::wstring& moduleOverride() {
  static std::wstring path;
  return path;
}

std::string executablePath() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return std::string(buffer, static_cast<size_t>(n));
}

}  // namespace

std::string modulePath() {
  if (!moduleOverride().empty()) return utf8(moduleOverride().c_str());
  return executablePath();
}

}  // namespace device::windows

namespace device::testing {
void setModuleFileName(const std::wstring& path) {
  windows::moduleOverride() = path;
}
}  // namespace device::testing

using device::boolText;
using device::fault;
using device::handleText;
using device::hex;
using device::quoted;
using device::traceCall;
using device::tracing;

DWORD GetTickCount() {
  DWORD ticks = device::options().tickStart + device::clock::now();
  if (tracing()) traceCall("GetTickCount", "", std::to_string(ticks));
  return ticks;
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  int result = IDOK;
  if (auto f = fault("MessageBoxW")) {
    result = static_cast<int>(*f);
  } else {
    std::string captionText = device::utf8(caption ? caption : L"Error");
    std::string bodyText = device::utf8(text);
    if (!device::running() || device::options().headless ||
        !device::backend().messageBox(captionText, bodyText)) {
      std::fprintf(stderr, "%s: %s\n", captionText.c_str(), bodyText.c_str());
      std::fflush(stderr);
    }
  }
  if (tracing())
    traceCall("MessageBoxW",
              handleText(owner) + ", " + quoted(text) + ", " + quoted(caption) + ", " + hex(type),
              std::to_string(result));
  return result;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  DWORD result = 0;
  if (auto f = fault("GetModuleFileNameW")) {
    result = static_cast<DWORD>(*f);
  } else if (buffer && size > 0) {
    // Only the program file is known here; a module handle names nothing else.
    std::wstring path = module ? std::wstring() : device::wide(device::windows::modulePath());
    size_t copied = std::min<size_t>(path.size(), size - 1);
    path.copy(buffer, copied);
    buffer[copied] = L'\0';
    result = copied < path.size() ? size : static_cast<DWORD>(copied);
  }
  if (tracing()) traceCall("GetModuleFileNameW", module ? "module" : "NULL", std::to_string(result));
  return result;
}

BOOL DisableThreadLibraryCalls(HMODULE) {
  if (tracing()) traceCall("DisableThreadLibraryCalls", "", "TRUE");
  return TRUE;
}

BOOL SHFullScreen(HWND window, DWORD state) {
  BOOL result = device::windows::local(window) ? TRUE : FALSE;
  if (auto f = fault("SHFullScreen")) result = static_cast<BOOL>(*f);
  if (tracing()) traceCall("SHFullScreen", handleText(window) + ", " + hex(state), boolText(result));
  return result;
}

BOOL AllKeys(BOOL all) {
  BOOL result = TRUE;
  if (auto f = fault("AllKeys")) result = static_cast<BOOL>(*f);
  if (tracing()) traceCall("AllKeys", boolText(all), boolText(result));
  return result;
}
