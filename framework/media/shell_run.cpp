// run: a file opened, or a program started with its parameters, through the
// device shell; nothing is waited for and no handle is kept.
#include <device/shell_execute.h>
#include <kelvara.h>

namespace {

// The execution record's size on the device.
constexpr DWORD kExecuteInfoSize = 60;

}  // namespace

bool run(const wchar_t* file, const wchar_t* parameters) {
  SHELLEXECUTEINFO info{};
  info.cbSize = kExecuteInfoSize;
  info.fMask = 0;
  info.hwnd = nullptr;
  info.lpVerb = L"open";
  info.lpFile = file;
  info.lpParameters = parameters;
  info.lpDirectory = nullptr;
  info.nShow = SW_SHOW;
  return ShellExecuteEx(&info) == TRUE;
}
