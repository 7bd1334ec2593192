// The device's window manager and message queue, the tick count, message
// boxes, the module file name and the shell's full-screen and key switches.
// Everything here runs on the program's thread, except PostMessageW.
#pragma once

#include <device/types.h>

// The program's entry, defined by the program; the device's process entry
// calls it once with the instance, no previous instance, the command line
// and SW_SHOW, and exits with its result.
int WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand);

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Messages.
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_APP = 0x8000;

// WM_ACTIVATE's low word of wParam.
inline constexpr WORD WA_INACTIVE = 0;
inline constexpr WORD WA_ACTIVE = 1;

// wParam of the mouse messages: the left button (the stylus) is down.
inline constexpr WPARAM MK_LBUTTON = 0x0001;

// Virtual-key codes of the device's keys.
inline constexpr UINT VK_LEFT = 0x25;
inline constexpr UINT VK_UP = 0x26;
inline constexpr UINT VK_RIGHT = 0x27;
inline constexpr UINT VK_DOWN = 0x28;
inline constexpr UINT VK_F4 = 0x73;
inline constexpr UINT VK_F6 = 0x75;
inline constexpr UINT VK_F7 = 0x76;

// Window and class styles.
inline constexpr DWORD WS_POPUP = 0x80000000u;
inline constexpr DWORD WS_VISIBLE = 0x10000000u;
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;

inline constexpr int SW_SHOW = 5;
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

inline constexpr UINT MB_OK = 0x00000000;
inline constexpr int IDOK = 1;

inline constexpr DWORD SHFS_SHOWTASKBAR = 0x0001;
inline constexpr DWORD SHFS_HIDETASKBAR = 0x0002;
inline constexpr DWORD SHFS_SHOWSIPBUTTON = 0x0004;
inline constexpr DWORD SHFS_HIDESIPBUTTON = 0x0008;

inline constexpr WORD LOWORD(uintptr_t value) {
  return static_cast<WORD>(value & 0xFFFF);
}
inline constexpr WORD HIWORD(uintptr_t value) {
  return static_cast<WORD>((value >> 16) & 0xFFFF);
}
inline constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
  return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
// A resource named by number, for LoadIconW.
inline LPCWSTR MAKEINTRESOURCEW(WORD id) {
  return reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(id));
}

struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;  // GetTickCount when it was queued
  POINT pt;
};

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};

// Copies the class (its name included). 0 when the class name or the
// procedure is missing or the name is taken.
DEVICE_API ATOM RegisterClassW(const WNDCLASSW* windowClass);

// Calls the procedure synchronously with WM_CREATE and, for a visible window,
// WM_ACTIVATE (WA_ACTIVE) and WM_SETFOCUS before it returns. Null for an
// unknown class or when WM_CREATE returns -1. A top-level window is
// registered under the device home, where other device processes find it.
DEVICE_API HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                                int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                                LPVOID param);
// Sends WM_ACTIVATE (WA_INACTIVE) and WM_KILLFOCUS when the window is active
// and focused, then WM_DESTROY; drops the messages queued for it.
DEVICE_API BOOL DestroyWindow(HWND window);
DEVICE_API BOOL IsWindow(HWND window);
// A window of this process or of another running device process on the same
// device home, matched by class and title (null matches any).
DEVICE_API HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
// Brings the window to the front; its lowest bit is ignored. A window of
// another process is asked to raise itself and records that in its trace.
DEVICE_API BOOL SetForegroundWindow(HWND window);
// Returns the window that had the focus. WM_KILLFOCUS goes to it and
// WM_SETFOCUS to the new one; nothing is sent when the focus does not move.
DEVICE_API HWND SetFocus(HWND window);
DEVICE_API HWND GetFocus();
DEVICE_API BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
// WM_CLOSE destroys the window; WM_PAINT validates it; everything else 0.
DEVICE_API LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The device screen's size for SM_CXSCREEN and SM_CYSCREEN; 0 otherwise.
DEVICE_API int GetSystemMetrics(int index);
// Icon `id` is resources/<id>.png beside the program file; null when missing.
DEVICE_API HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
DEVICE_API HICON LoadIconW(HINSTANCE instance, int id);
// Null hides the pointer. Returns the previous cursor.
DEVICE_API HCURSOR SetCursor(HCURSOR cursor);
// Validates the window. The paint record's hdc may be null: nothing is
// drawn through it on this device.
DEVICE_API HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
DEVICE_API BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

// Queues a message; safe from any thread. A null window posts to the thread.
DEVICE_API BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window's procedure now.
DEVICE_API LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// From now on PeekMessageW takes WM_QUIT with this exit code first.
DEVICE_API void PostQuitMessage(int exitCode);
// Never blocks. Takes WM_QUIT, then queued and input messages, then WM_PAINT
// for a window that needs painting; FALSE when nothing is waiting.
DEVICE_API BOOL PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
DEVICE_API BOOL TranslateMessage(const MSG* message);
DEVICE_API LRESULT DispatchMessageW(const MSG* message);

// Device milliseconds since start plus --tick-start, wrapping at 32 bits.
DEVICE_API DWORD GetTickCount();

// A modal box with an OK button; IDOK. Without a display it prints
// `caption: text` to standard error.
DEVICE_API int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
// With a null module: the program file's absolute path. Copies at most
// size - 1 characters and a terminating zero; returns the characters
// copied, or `size` when the path was cut.
DEVICE_API DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
// Shared libraries ask not to be told of threads; recorded, TRUE.
DEVICE_API BOOL DisableThreadLibraryCalls(HMODULE module);

// Shell switches. Both are recorded; a desktop has no task bar to hide.
DEVICE_API BOOL SHFullScreen(HWND window, DWORD state);
DEVICE_API BOOL AllKeys(BOOL all);
