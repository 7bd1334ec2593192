// The program's entry: one copy at a time, the full-screen window "Beatwick",
// the Game, and the message loop that runs a frame whenever no message waits.
#include <kelvara.h>

#include <device/gdi.h>
#include <device/window.h>

#include <new>

#include "game.h"
#include "stage.h"

Stage* gStage = nullptr;
HWND gMainWindow = nullptr;
Game* gGame = nullptr;
HINSTANCE gInstance = nullptr;

namespace {

constexpr const wchar_t* kAppName = L"Beatwick";
constexpr int kIconId = 101;

// Touch points are the two unsigned 16-bit halves of lParam.
int pointX(LPARAM lParam) {
  return LOWORD(static_cast<uintptr_t>(lParam));
}
int pointY(LPARAM lParam) {
  return HIWORD(static_cast<uintptr_t>(lParam));
}

void fillScreen(HWND window) {
  SHFullScreen(window, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON);
  const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  MoveWindow(window, screen.left, screen.top, screen.right, screen.bottom, FALSE);
}

// The messages that go to a Game handler; false for every other message.
// Messages that come before the Game and the Stage exist, or after the Game
// is gone, are dropped.
bool forwardToGame(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_KEYDOWN:
    case WM_TIMER:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case kMusicMessage:
      break;
    default:
      return false;
  }
  if (!gGame || !gStage) return true;
  switch (message) {
    case WM_SETFOCUS:
      gGame->onFocusGained();
      break;
    case WM_KILLFOCUS:
      gGame->onFocusLost();
      break;
    case WM_KEYDOWN:
      gGame->onKeyDown(wParam);
      break;
    case WM_TIMER:
      gGame->onTimer(wParam);
      break;
    case WM_MOUSEMOVE:
      gGame->onTouchMove(pointX(lParam), pointY(lParam));
      break;
    case WM_LBUTTONDOWN:
      gGame->onTouchDown(pointX(lParam), pointY(lParam));
      break;
    case WM_LBUTTONUP:
      gGame->onTouchUp(pointX(lParam), pointY(lParam));
      break;
    default:
      gGame->onMusicEvent();
      break;
  }
  return true;
}

}  // namespace

LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (forwardToGame(message, wParam, lParam)) return 0;
  switch (message) {
    case WM_DESTROY: {
      Game* game = gGame;
      // Cleared first, so that no handler reaches the Game while it is torn down.
      gGame = nullptr;
      delete game;
      PostQuitMessage(0);
      return 0;
    }
    case WM_ACTIVATE:
      fillScreen(window);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_SETCURSOR:
      SetCursor(nullptr);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

ATOM registerWindowClass(HINSTANCE instance, LPCWSTR className) {
  WNDCLASSW windowClass = {};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = windowProc;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = 0;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconId));
  windowClass.hCursor = nullptr;
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = className;
  return RegisterClassW(&windowClass);
}

bool createMainWindow(HINSTANCE instance) {
  gInstance = instance;
  gMainWindow = FindWindowW(kAppName, kAppName);
  if (gMainWindow) {
    // A second start only raises the running copy.
    SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(gMainWindow) | 1));
    return false;
  }
  if (registerWindowClass(instance, kAppName) == 0) return false;
  // Width before height: the order in which arguments are evaluated is not fixed.
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  gMainWindow = CreateWindowExW(0, kAppName, kAppName, WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr,
                                nullptr, instance, nullptr);
  if (!gMainWindow) return false;
  SetFocus(gMainWindow);
  return true;
}

int WinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  if (!appPathsFit()) {
    MessageBoxW(nullptr, L"The program's folder path is too long.", L"Error", MB_OK);
    return 0;
  }
  if (!createMainWindow(instance)) return 0;
  gGame = new (std::nothrow) Game(gMainWindow);
  // Without a Game or a display there is nothing to run: the window's
  // destruction tears down what was set up and posts the quit message.
  if (!gGame || !gGame->hasDisplay()) DestroyWindow(gMainWindow);
  MSG message = {};
  for (;;) {
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) break;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    } else if (gGame) {
      gGame->runFrame();
    }
  }
  return static_cast<int>(message.wParam);
}
