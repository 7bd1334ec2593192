// Window classes and windows: creation and destruction with the messages
// the platform sends then, activation and focus, painting, and finding and
// raising windows, also those of other device processes.
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include <device/window.h>

#include "backend/backend.h"
#include "core/api_call.h"
#include "core/device_state.h"
#include "core/run_state.h"
#include "core/screen.h"
#include "core/utf8.h"
#include "files/file_layers.h"
#include "gdi/gdi_objects.h"
#include "window/single_instance.h"
#include "window/window_table.h"

// An HICON points to one of these. The icon table owns them, so a handle stays good until
// startWindows clears that table. The path is the host file that the backend is given for the
// device window.
struct DeviceIcon {
  std::string path;
  std::string name;  // as the trace shows it: icon(101)
};

namespace device::windows {
namespace {

// Holds its own copy of the class name, because the caller's string need not outlive the
// registration. fields.lpszClassName points into that copy, which stays put since map entries do
// not move.
struct ClassRecord {
  WNDCLASSW fields{};
  std::wstring name;
  ATOM atom = 0;
};

struct WindowState {
  std::map<std::wstring, ClassRecord> classes;
  ATOM nextAtom = 0xC000;
  // Index = id - 1; windows stay in the table after destruction so that a
  // stale handle is recognised as dead, never reused.
  std::vector<std::unique_ptr<Window>> windows;
  // Active and focus are window ids, not pointers, and 0 means none. An id may belong to a window
  // that has died since, so users look it up with byId and test alive.
  uint32_t active = 0;
  uint32_t focus = 0;
  std::map<std::wstring, std::unique_ptr<DeviceIcon>> icons;
  HCURSOR cursor = nullptr;
  bool closePending = false;  // asked before the first window was shown
};

WindowState& state() {
  static WindowState instance;
  return instance;
}

std::string iconText(HICON icon) {
  return icon ? icon->name : "NULL";
}

std::wstring text(LPCWSTR s) {
  return s ? std::wstring(s) : std::wstring();
}

void publishTopLevel() {
  std::vector<instances::Listed> listed;
  for (auto& w : state().windows)
    if (w->alive && !w->remote && !w->parent) listed.push_back({w->id, w->className, w->title});
  instances::publish(listed);
}

// The id is the new table size, so the first window gets 1 and sits at index 0. Each window is
// allocated on its own, which keeps the returned reference valid when a procedure creates more
// windows and the vector grows.
Window& addWindow() {
  WindowState& s = state();
  auto w = std::make_unique<Window>();
  w->id = static_cast<uint32_t>(s.windows.size() + 1);
  s.windows.push_back(std::move(w));
  return *s.windows.back();
}

// The focus is cleared before the message goes out, so a procedure that asks for it during
// WM_KILLFOCUS finds none, and a nested call has nothing left to do.
void killFocus() {
  WindowState& s = state();
  Window* old = byId(s.focus);
  s.focus = 0;
  if (old && old->alive) send(*old, WM_KILLFOCUS, 0, 0);
}

// Clears the active id first, for the same reason as killFocus. The focus goes as well, even when
// it is on a child of the window that was active.
void deactivate() {
  WindowState& s = state();
  Window* old = byId(s.active);
  s.active = 0;
  if (old && old->alive) send(*old, WM_ACTIVATE, WA_INACTIVE, 0);
  killFocus();
}

// The new focus is recorded before either message is sent. The old window's procedure may move the
// focus again or destroy w, so both are tested before WM_SETFOCUS; otherwise w would be told of a
// focus it no longer has.
void giveFocus(Window& w) {
  WindowState& s = state();
  if (s.focus == w.id) return;
  Window* old = byId(s.focus);
  HWND oldHandle = old ? handleOf(*old) : nullptr;
  s.focus = w.id;
  if (old && old->alive) send(*old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(handleOf(w)), 0);
  if (w.alive && s.focus == w.id) send(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(oldHandle), 0);
}

// The order is WM_ACTIVATE to the old window, WM_ACTIVATE to the new one, then the focus change.
// Each procedure may destroy w, hence the repeated alive tests. Calling it for the window that is
// already active sends nothing.
void activate(Window& w) {
  WindowState& s = state();
  if (s.active == w.id) return;
  Window* old = byId(s.active);
  s.active = w.id;
  if (old && old->alive) send(*old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(handleOf(w)));
  if (!w.alive) return;
  send(w, WM_ACTIVATE, WA_ACTIVE, old ? reinterpret_cast<LPARAM>(handleOf(*old)) : 0);
  if (w.alive) giveFocus(w);
}

}  // namespace

// Id 1 becomes 0x10 and id 3 becomes 0x30. The low four bits are always zero, which lets local()
// reject values that were never handed out.
HWND handleOf(const Window& window) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(window.id) << 4);
}

Window* byId(uint32_t id) {
  WindowState& s = state();
  if (id == 0 || id > s.windows.size()) return nullptr;
  return s.windows[id - 1].get();
}

// The range is tested before the cast to 32 bits, since a large value cut down could match another
// window's id. 0x31 fails on its low bits, and a null handle becomes id 0, which byId refuses.
Window* local(HWND handle) {
  auto value = reinterpret_cast<uintptr_t>(handle);
  if ((value & 0xF) != 0 || (value >> 4) > UINT32_MAX) return nullptr;
  Window* w = byId(static_cast<uint32_t>(value >> 4));
  return w && w->alive && !w->remote ? w : nullptr;
}

Window* mainWindow() {
  for (auto& w : state().windows)
    if (w->alive && !w->remote && !w->parent && (w->style & WS_VISIBLE)) return w.get();
  return nullptr;
}

Window* focusWindow() {
  Window* w = byId(state().focus);
  return w && w->alive ? w : nullptr;
}

LRESULT send(Window& window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!window.alive || !window.proc) return 0;
  return window.proc(handleOf(window), message, wParam, lParam);
}

void focusLost() {
  deactivate();
}

Window* paintPending() {
  for (auto& w : state().windows)
    if (w->alive && !w->remote && w->needsPaint) return w.get();
  return nullptr;
}

void focusGained() {
  if (Window* w = mainWindow()) activate(*w);
}

// The id comes from another process and may be out of date, so a dead or unknown window is traced
// as FALSE and otherwise ignored. The trace line is written before the messages of activation.
void raiseRequested(uint32_t id, int fromPid) {
  Window* w = byId(id);
  bool ok = w && w->alive && !w->remote;
  api::record("RaiseRequest", ok ? TRUE : FALSE, boolText,
              [&] { return args(handleText(w ? handleOf(*w) : nullptr), "pid=" + decimal(fromPid)); });
  if (!ok) return;
  backend().raiseWindow();
  activate(*w);
}

}  // namespace device::windows

namespace device {

// Emptying the table starts the ids at 1 again, so window pointers from an earlier run dangle and
// its handles may match new windows. None may be kept across this call.
void startWindows() {
  windows::WindowState& s = windows::state();
  s.classes.clear();
  s.nextAtom = 0xC000;
  s.windows.clear();
  s.active = s.focus = 0;
  s.icons.clear();
  s.cursor = nullptr;
  s.closePending = false;
  windows::resetQueue();
}

// Windows are marked dead without WM_DESTROY, so no window procedure runs here. They stay in the
// table, where old handles are still recognised as dead until the next startWindows.
void stopWindows() {
  instances::publish({});
  windows::WindowState& s = windows::state();
  for (auto& w : s.windows) {
    if (w->alive) windows::setLive(windows::handleOf(*w), false);
    w->alive = false;
  }
  s.active = s.focus = 0;
  windows::resetQueue();
}

// The message is posted, not sent, so the program meets it in its own message loop and may handle
// it. With no visible top-level window yet, the request is kept and showCreated posts it later.
void closeMainWindow() {
  if (windows::Window* w = windows::mainWindow())
    PostMessageW(windows::handleOf(*w), WM_CLOSE, 0, 0);
  else
    windows::state().closePending = true;
}

}  // namespace device

namespace device::windows {
namespace {

// A name already registered is refused with 0 and keeps its first record. Refused calls use up no
// atom: the first success gets 0xC000, the next 0xC001.
ATOM registerClass(const WNDCLASSW* windowClass) {
  if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc ||
      state().classes.count(windowClass->lpszClassName))
    return 0;
  auto& record = state().classes[windowClass->lpszClassName];
  record.fields = *windowClass;
  record.name = windowClass->lpszClassName;
  // The copied structure still points at the caller's strings, so the name is redirected to the
  // record's own copy and the menu name is dropped.
  record.fields.lpszClassName = record.name.c_str();
  record.fields.lpszMenuName = nullptr;
  record.atom = state().nextAtom++;
  return record.atom;
}

// A new window that has had its WM_CREATE, or null.
Window* createWindow(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, HWND parent,
                     LPVOID param) {
  // All refusals come before addWindow, so a refused creation takes no id and leaves no entry in
  // the table.
  if (!device::running() || !className) return nullptr;
  auto cls = state().classes.find(className);
  if (cls == state().classes.end()) return nullptr;
  if (parent && !local(parent)) return nullptr;
  Window& w = addWindow();
  w.className = className;
  w.title = text(windowName);
  w.proc = cls->second.fields.lpfnWndProc;
  w.style = style;
  w.rect = rect;
  w.parent = parent;
  // The window must count as alive before WM_CREATE, because send skips dead windows and the
  // procedure may already use its handle.
  w.alive = true;
  HWND handle = handleOf(w);
  setLive(handle, true);
  // A result of -1 from WM_CREATE refuses the window. It goes through DestroyWindow, so its
  // procedure still gets WM_DESTROY. A procedure may also destroy its window and return something
  // else, hence the alive test below.
  if (send(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(param)) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  return w.alive ? &w : nullptr;
}

// A created window shown as its style asks: a visible top-level window
// becomes the device's window and is activated.
HWND showCreated(Window& w) {
  // The window is listed before it is shown, which also ends a reservation made by an earlier
  // find. Title and icon are set before the backend shows the window.
  if (!w.parent) {
    publishTopLevel();
    if (w.style & WS_VISIBLE) {
      Backend& b = backend();
      b.setTitle(utf8(w.title.c_str()));
      auto cls = state().classes.find(w.className);
      if (cls != state().classes.end() && cls->second.fields.hIcon) b.setIcon(cls->second.fields.hIcon->path);
      b.showWindow(true);
    }
  }
  if (w.style & WS_VISIBLE) {
    // Set before activation, so the paint request is in place whatever the procedure does in
    // reply. A visible child is marked for painting too but is not activated.
    w.needsPaint = true;
    if (!w.parent) activate(w);
  }
  // Activation may have destroyed the window or changed which one is main, so both are tested
  // again. The flag is cleared so that the early close request is posted just once.
  if (state().closePending && w.alive && mainWindow() == &w) {
    state().closePending = false;
    PostMessageW(handleOf(w), WM_CLOSE, 0, 0);
  }
  return w.alive ? handleOf(w) : nullptr;
}

void destroy(Window& w, HWND handle) {
  // The window stays alive until WM_DESTROY has returned, so a procedure that calls DestroyWindow
  // meanwhile gets here again and must be stopped.
  if (w.destroying) return;
  w.destroying = true;
  WindowState& s = state();
  // Activation and focus are taken away while the window can still receive the messages about it.
  // The second test covers a window that has the focus without being active, such as a child.
  if (s.active == w.id) deactivate();
  if (s.focus == w.id) killFocus();
  // Children go first, as they would with their parent.
  // By index: a procedure may create windows meanwhile.
  for (size_t i = 0; i < s.windows.size(); ++i)
    if (s.windows[i]->alive && s.windows[i]->parent == handle) DestroyWindow(handleOf(*s.windows[i]));
  // Must come before alive is cleared, or send would drop it. Queued messages are removed only
  // afterwards, which also catches those posted by the WM_DESTROY handler.
  send(w, WM_DESTROY, 0, 0);
  w.alive = false;
  setLive(handle, false);
  dropMessagesFor(handle);
  // The device's own window is hidden only when no visible top-level window remains.
  if (!w.parent) {
    publishTopLevel();
    if (!mainWindow()) backend().showWindow(false);
  }
}

// A null class or title matches anything. This process's own top-level windows are tried first,
// hidden ones included, and only then other processes, where the search may wait for a
// reservation.
HWND findWindow(LPCWSTR className, LPCWSTR windowName) {
  for (auto& w : state().windows) {
    if (!w->alive || w->remote || w->parent) continue;
    if ((!className || w->className == className) && (!windowName || w->title == windowName))
      return handleOf(*w);
  }
  if (!device::running()) return nullptr;
  auto remote = instances::find(className, windowName);
  if (!remote) return nullptr;
  Window& proxy = addWindow();
  proxy.remote = true;
  proxy.alive = true;
  proxy.remotePid = remote->pid;
  proxy.remoteId = remote->id;
  proxy.className = text(className);
  proxy.title = text(windowName);
  return handleOf(proxy);
}

BOOL setForeground(HWND handle) {
  // The low bit of the handle is ignored, as the platform does.
  auto value = reinterpret_cast<uintptr_t>(handle) & ~static_cast<uintptr_t>(1);
  Window* w = byId(static_cast<uint32_t>(value >> 4));
  if ((value & 0xF) != 0 || (value >> 4) > UINT32_MAX || !w || !w->alive) return FALSE;
  // A remote window is raised by its own process; the active window here does not change.
  if (w->remote) return instances::raise({w->remotePid, w->remoteId}) ? TRUE : FALSE;
  backend().raiseWindow();
  activate(*w);
  return TRUE;
}

HWND setFocus(HWND handle) {
  Window* previous = focusWindow();
  // Taken before anything changes, because activating the top-level window below already moves the
  // focus.
  HWND previousHandle = previous ? handleOf(*previous) : nullptr;
  if (!handle) {
    killFocus();
    return previousHandle;
  }
  Window* w = local(handle);
  // An unknown, dead or remote handle leaves the focus where it was.
  if (!w) return nullptr;
  Window* top = w;
  while (top->parent && local(top->parent)) top = local(top->parent);
  // Activation gives the focus to the top-level window first, and giveFocus then passes it on to a
  // child. A procedure called on the way may destroy w, so it is tested again.
  if (state().active != top->id) activate(*top);
  if (w->alive) giveFocus(*w);
  return previousHandle;
}

// Stores the rectangle and sends no message; the program learns of the move only through painting,
// if it asked for that.
BOOL moveWindow(HWND handle, const RECT& rect, BOOL repaint) {
  Window* w = local(handle);
  if (!w) return FALSE;
  w->rect = rect;
  if (repaint) w->needsPaint = true;
  return TRUE;
}

// A loaded icon is kept under its key, so later calls return the same handle. Failures are not
// kept, so a picture added afterwards can still be found.
HICON loadIcon(const std::wstring& key) {
  if (key.empty()) return nullptr;
  auto& icons = state().icons;
  auto it = icons.find(key);
  if (it != icons.end()) return it->second.get();
  // A resource is a picture in the program's resources folder, named by its key alone.
  if (key.find_first_of(L"\\/") != std::wstring::npos) return nullptr;
  std::string name = utf8(key.c_str());
  // Key 101 gives \resources\101.png below the program's folder, which hostFile then turns into a
  // host path. An empty result counts as not found.
  std::wstring devicePath = files::joinPath(files::programFolder()) + L"\\resources\\" + key + L".png";
  std::string path = files::hostFile(devicePath, files::Access::Read);
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return nullptr;
  auto icon = std::make_unique<DeviceIcon>(DeviceIcon{path, "icon(" + name + ")"});
  return icons.emplace(key, std::move(icon)).first->second.get();
}

}  // namespace
}  // namespace device::windows

using device::args;
using device::boolText;
using device::decimal;
using device::handleText;
using device::hex;
using device::quoted;
using device::windows::handleOf;
using device::windows::local;
using device::windows::state;
using device::windows::Window;
namespace api = device::api;

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
  return api::call(
      "RegisterClassW", decimal, [&] { return device::windows::registerClass(windowClass); },
      [&] {
        if (!windowClass) return std::string("NULL");
        return args("style=" + hex(windowClass->style), quoted(windowClass->lpszClassName),
                    "hIcon=" + device::windows::iconText(windowClass->hIcon),
                    "hbrBackground=" + device::gdi::traceName(windowClass->hbrBackground));
      });
}

// The trace line comes between WM_CREATE and the messages of showing.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU, HINSTANCE, LPVOID param) {
  auto describe = [&] {
    return args("dwExStyle=" + hex(exStyle), quoted(className), quoted(windowName), "dwStyle=" + hex(style),
                x, y, width, height);
  };
  // An injected result is traced and returned as it is, and no window is created.
  if (auto f = api::injected<HWND>("CreateWindowExW"))
    return api::record("CreateWindowExW", *f, handleText, describe);
  // The size is turned into edges: x 10, y 20, width 100 and height 50 give the rectangle 10, 20,
  // 110, 70.
  Window* w = device::windows::createWindow(className, windowName, style, RECT{x, y, x + width, y + height},
                                            parent, param);
  api::record("CreateWindowExW", w ? handleOf(*w) : nullptr, handleText, describe);
  return w ? device::windows::showCreated(*w) : nullptr;
}

// The trace line comes before the messages of destruction.
BOOL DestroyWindow(HWND handle) {
  Window* w = local(handle);
  auto f = api::injected<BOOL>("DestroyWindow");
  BOOL result =
      api::record("DestroyWindow", f ? *f : (w ? TRUE : FALSE), boolText, [&] { return handleText(handle); });
  // With an injected result the window is left alone, even if that result is TRUE.
  if (w && !f) device::windows::destroy(*w, handle);
  return result;
}

BOOL IsWindow(HWND handle) {
  return local(handle) ? TRUE : FALSE;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  return api::call(
      "FindWindowW", handleText, [&] { return device::windows::findWindow(className, windowName); },
      [&] { return args(quoted(className), quoted(windowName)); });
}

BOOL SetForegroundWindow(HWND handle) {
  return api::call(
      "SetForegroundWindow", boolText, [&] { return device::windows::setForeground(handle); },
      [&] { return handleText(handle); });
}

HWND SetFocus(HWND handle) {
  return api::call(
      "SetFocus", handleText, [&] { return device::windows::setFocus(handle); },
      [&] { return handleText(handle); });
}

HWND GetFocus() {
  Window* w = device::windows::focusWindow();
  return w ? handleOf(*w) : nullptr;
}

BOOL MoveWindow(HWND handle, int x, int y, int width, int height, BOOL repaint) {
  return api::call(
      "MoveWindow", boolText,
      [&] {
        return device::windows::moveWindow(handle, RECT{x, y, x + width, y + height}, repaint);
      },
      [&] { return args(handleText(handle), x, y, width, height, boolText(repaint)); });
}

// WM_CLOSE destroys the window unless the program handles it itself. Clearing needsPaint for
// WM_PAINT matters because paintPending would otherwise keep returning the same window.
LRESULT DefWindowProcW(HWND handle, UINT message, WPARAM, LPARAM) {
  if (message == WM_CLOSE) {
    DestroyWindow(handle);
  } else if (message == WM_PAINT) {
    if (Window* w = local(handle)) w->needsPaint = false;
  }
  return 0;
}

int GetSystemMetrics(int index) {
  return api::call(
      "GetSystemMetrics", decimal,
      [&] {
        const device::Options& o = device::options();
        return index == SM_CXSCREEN ? o.screenWidth : index == SM_CYSCREEN ? o.screenHeight : 0;
      },
      [&] { return args(index); });
}

// A pointer value from 1 to 0xFFFF is a resource number and must not be read as text. Number 101
// becomes the key "101", the same icon as the string "101".
HICON LoadIconW(HINSTANCE, LPCWSTR name) {
  auto value = reinterpret_cast<uintptr_t>(name);
  bool isNumber = value != 0 && value <= 0xFFFF;
  std::wstring key = isNumber ? std::to_wstring(value) : device::windows::text(name);
  return api::call(
      "LoadIconW", device::windows::iconText, [&] { return device::windows::loadIcon(key); },
      [&] { return isNumber ? decimal(static_cast<int64_t>(value)) : quoted(name); });
}

// Numbers out of range are turned into a null name, which is traced and gives no icon. Without
// this test the cast to WORD would make 65637 into 101.
HICON LoadIconW(HINSTANCE instance, int id) {
  if (id <= 0 || id > 0xFFFF) return LoadIconW(instance, static_cast<LPCWSTR>(nullptr));
  return LoadIconW(instance, MAKEINTRESOURCEW(static_cast<WORD>(id)));
}

// Returns the cursor set before, so a caller can put it back. A null cursor hides the pointer.
HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous = state().cursor;
  state().cursor = cursor;
  device::backend().showCursor(cursor != nullptr);
  return api::record("SetCursor", previous, handleText, [&] { return handleText(cursor); });
}

HDC BeginPaint(HWND handle, PAINTSTRUCT* paint) {
  Window* w = local(handle);
  if (paint) {
    *paint = PAINTSTRUCT{};
    // The area to paint is the whole window moved to the origin: a rectangle of 10, 20, 110, 70
    // gives 0, 0, 100, 50.
    if (w) paint->rcPaint = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  }
  if (w) w->needsPaint = false;
  return api::record("BeginPaint", HDC{nullptr}, handleText, [&] { return handleText(handle); });
}

// Changes no state, as BeginPaint has already cleared the paint request. A request made between
// the two calls therefore stays.
BOOL EndPaint(HWND handle, const PAINTSTRUCT*) {
  return api::record("EndPaint", local(handle) ? TRUE : FALSE, boolText, [&] { return handleText(handle); });
}
