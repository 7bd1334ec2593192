// The window manager's private state shared by its files: the windows of
// this process (and stand-ins for windows found in other processes), the
// active and focused window, and the sending of messages to a procedure.
#pragma once

#include <cstdint>
#include <string>

#include <device/window.h>

namespace device::windows {

struct Window {
  uint32_t id = 0;
  std::wstring className;
  std::wstring title;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  RECT rect{};
  HWND parent = nullptr;
  bool alive = false;
  bool destroying = false;
  bool needsPaint = false;
  // A window of another device process, found by FindWindowW.
  bool remote = false;
  int remotePid = 0;
  uint32_t remoteId = 0;
};

HWND handleOf(const Window& window);
// The live local window of a handle (exactly as handed out); null otherwise.
Window* local(HWND handle);
Window* byId(uint32_t id);
// The window that gets mouse input and --until's WM_CLOSE: the first live
// visible top-level window.
Window* mainWindow();
Window* focusWindow();
// A visible window that waits for WM_PAINT.
Window* paintPending();

LRESULT send(Window& window, UINT message, WPARAM wParam, LPARAM lParam);

// Focus from outside the program (the window system, the input script, a
// raise from another process).
void focusLost();
void focusGained();
// Another process asked this one to raise window `id`.
void raiseRequested(uint32_t id, int fromPid);

// Message queue side (message_queue.cpp).
void setLive(HWND handle, bool live);
void dropMessagesFor(HWND handle);
void resetQueue();

}  // namespace device::windows
