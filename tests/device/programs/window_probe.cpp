// A tiny program in the style the device runs: one window "Beatwick", a
// never-waiting message loop, and a line on standard output for every
// message that matters, so tests can follow what reached the window. A copy
// that finds a running one raises it and ends with 0; with the argument
// "messagebox" it only shows a message box and reports its result.
#include <cstdio>
#include <cwchar>

#include <device/device.h>

namespace {

void report(const char* text, WPARAM wParam, LPARAM lParam) {
  std::printf("%s %lu %u %u\n", text, static_cast<unsigned long>(wParam),
              LOWORD(static_cast<uintptr_t>(lParam)), HIWORD(static_cast<uintptr_t>(lParam)));
  std::fflush(stdout);
}

LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      report("create", wParam, 0);
      return 0;
    case WM_ACTIVATE:
      report("activate", LOWORD(wParam), 0);
      return 0;
    case WM_SETFOCUS:
      report("setfocus", 0, 0);
      return 0;
    case WM_KILLFOCUS:
      report("killfocus", 0, 0);
      return 0;
    case WM_LBUTTONDOWN:
      report("down", wParam, lParam);
      return 0;
    case WM_MOUSEMOVE:
      report("move", wParam, lParam);
      return 0;
    case WM_LBUTTONUP:
      report("up", wParam, lParam);
      return 0;
    case WM_KEYDOWN:
      report("key", wParam, 0);
      return 0;
    case WM_CLOSE:
      report("close", 0, 0);
      DestroyWindow(window);
      return 0;
    case WM_SETCURSOR:
      SetCursor(nullptr);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_DESTROY:
      report("destroy", 0, 0);
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int) {
  // "messagebox": show a box before any window and report what it returned.
  if (commandLine && std::wcscmp(commandLine, L"messagebox") == 0) {
    report("box", static_cast<WPARAM>(MessageBoxW(nullptr, L"Cannot open \u00e9.bmp", L"Error", MB_OK)), 0);
    return 0;
  }
  if (HWND running = FindWindowW(L"Beatwick", L"Beatwick")) {
    report("found", 0, 0);
    SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(running) | 1));
    return 0;
  }
  WNDCLASSW windowClass{};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(101));
  windowClass.lpszClassName = L"Beatwick";
  if (!RegisterClassW(&windowClass)) return 0;
  HWND window =
      CreateWindowExW(0, L"Beatwick", L"Beatwick", WS_POPUP | WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                      GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, instance, nullptr);
  if (!window) return 0;
  SetFocus(window);
  report("ready", 0, 0);
  MSG message;
  for (;;) {
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) break;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  report("quit", message.wParam, 0);
  return static_cast<int>(message.wParam);
}
