// Window classes and windows: creation and destruction with the messages
// the platform sends then, activation and focus, painting, and finding and
// raising windows, also those of other device processes.
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include <device/window.h>

#include "backend/backend.h"
#include "core/device_state.h"
#include "core/screen.h"
#include "core/trace.h"
#include "window/single_instance.h"
#include "window/window_table.h"

struct DeviceIcon {
  std::string path;
  std::string name;  // as the trace shows it: icon(101)
};

namespace device::windows {
namespace {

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
  uint32_t active = 0;
  uint32_t focus = 0;
  std::map<std::wstring, std::unique_ptr<DeviceIcon>> icons;
  HCURSOR cursor = nullptr;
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

Window& addWindow() {
  WindowState& s = state();
  auto w = std::make_unique<Window>();
  w->id = static_cast<uint32_t>(s.windows.size() + 1);
  s.windows.push_back(std::move(w));
  return *s.windows.back();
}

void killFocus() {
  WindowState& s = state();
  Window* old = byId(s.focus);
  s.focus = 0;
  if (old && old->alive) send(*old, WM_KILLFOCUS, 0, 0);
}

void deactivate() {
  WindowState& s = state();
  Window* old = byId(s.active);
  s.active = 0;
  if (old && old->alive) send(*old, WM_ACTIVATE, WA_INACTIVE, 0);
  killFocus();
}

void giveFocus(Window& w) {
  WindowState& s = state();
  if (s.focus == w.id) return;
  Window* old = byId(s.focus);
  HWND oldHandle = old ? handleOf(*old) : nullptr;
  s.focus = w.id;
  if (old && old->alive) send(*old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(handleOf(w)), 0);
  if (w.alive && s.focus == w.id) send(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(oldHandle), 0);
}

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

std::string iconFolder() {
  std::filesystem::path program(modulePath());
  return (program.parent_path() / "resources").string();
}

}  // namespace

HWND handleOf(const Window& window) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(window.id) << 4);
}

Window* byId(uint32_t id) {
  WindowState& s = state();
  if (id == 0 || id > s.windows.size()) return nullptr;
  return s.windows[id - 1].get();
}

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

void raiseRequested(uint32_t id, int fromPid) {
  Window* w = byId(id);
  bool ok = w && w->alive && !w->remote;
  if (tracing())
    traceCall("RaiseRequest", handleText(w ? handleOf(*w) : nullptr) + ", pid=" + std::to_string(fromPid),
              boolText(ok));
  if (!ok) return;
  backend().raiseWindow();
  activate(*w);
}

}  // namespace device::windows

namespace device {

void startWindows() {
  windows::WindowState& s = windows::state();
  s.classes.clear();
  s.windows.clear();
  s.active = s.focus = 0;
  s.icons.clear();
  s.cursor = nullptr;
  windows::resetQueue();
}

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

void closeMainWindow() {
  if (windows::Window* w = windows::mainWindow()) PostMessageW(windows::handleOf(*w), WM_CLOSE, 0, 0);
}

}  // namespace device

using device::boolText;
using device::fault;
using device::handleText;
using device::hex;
using device::quoted;
using device::traceCall;
using device::tracing;
using device::windows::handleOf;
using device::windows::local;
using device::windows::state;
using device::windows::Window;

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
  ATOM atom = 0;
  if (auto f = fault("RegisterClassW")) {
    atom = static_cast<ATOM>(*f);
  } else if (windowClass && windowClass->lpszClassName && windowClass->lpfnWndProc &&
             !state().classes.count(windowClass->lpszClassName)) {
    auto& record = state().classes[windowClass->lpszClassName];
    record.fields = *windowClass;
    record.name = windowClass->lpszClassName;
    record.fields.lpszClassName = record.name.c_str();
    record.fields.lpszMenuName = nullptr;
    record.atom = atom = state().nextAtom++;
  }
  if (tracing()) {
    std::string args = windowClass
                           ? "style=" + hex(windowClass->style) + ", " + quoted(windowClass->lpszClassName) +
                                 ", hIcon=" + device::windows::iconText(windowClass->hIcon) +
                                 ", hbrBackground=" + handleText(windowClass->hbrBackground)
                           : "NULL";
    traceCall("RegisterClassW", args, std::to_string(atom));
  }
  return atom;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU, HINSTANCE, LPVOID param) {
  auto traceResult = [&](HWND result) {
    if (tracing())
      traceCall("CreateWindowExW",
                "dwExStyle=" + hex(exStyle) + ", " + quoted(className) + ", " + quoted(windowName) +
                    ", dwStyle=" + hex(style) + ", " + std::to_string(x) + ", " + std::to_string(y) + ", " +
                    std::to_string(width) + ", " + std::to_string(height),
                handleText(result));
    return result;
  };
  if (auto f = fault("CreateWindowExW"))
    return traceResult(reinterpret_cast<HWND>(static_cast<uintptr_t>(*f)));
  if (!device::running() || !className) return traceResult(nullptr);
  auto cls = state().classes.find(className);
  if (cls == state().classes.end()) return traceResult(nullptr);
  if (parent && !local(parent)) return traceResult(nullptr);

  Window& w = device::windows::addWindow();
  w.className = className;
  w.title = device::windows::text(windowName);
  w.proc = cls->second.fields.lpfnWndProc;
  w.style = style;
  w.rect = RECT{x, y, x + width, y + height};
  w.parent = parent;
  w.alive = true;
  HWND handle = handleOf(w);
  device::windows::setLive(handle, true);
  if (device::windows::send(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(param)) == -1) {
    DestroyWindow(handle);
    return traceResult(nullptr);
  }
  if (!w.alive) return traceResult(nullptr);
  traceResult(handle);
  if (!parent) {
    device::windows::publishTopLevel();
    if (style & WS_VISIBLE) {
      device::Backend& backend = device::backend();
      backend.setTitle(device::utf8(w.title.c_str()));
      if (HICON icon = cls->second.fields.hIcon) backend.setIcon(icon->path);
      backend.showWindow(true);
    }
  }
  if (style & WS_VISIBLE) {
    w.needsPaint = true;
    if (!parent) device::windows::activate(w);
  }
  return w.alive ? handle : nullptr;
}

BOOL DestroyWindow(HWND handle) {
  Window* w = local(handle);
  BOOL result = w ? TRUE : FALSE;
  if (auto f = fault("DestroyWindow")) {
    result = static_cast<BOOL>(*f);
    w = nullptr;
  }
  if (tracing()) traceCall("DestroyWindow", handleText(handle), boolText(result));
  if (!w || w->destroying) return result;
  w->destroying = true;
  device::windows::WindowState& s = state();
  if (s.active == w->id) device::windows::deactivate();
  if (s.focus == w->id) device::windows::killFocus();
  // Children go first, as they would with their parent.
  // By index: a procedure may create windows meanwhile.
  for (size_t i = 0; i < s.windows.size(); ++i)
    if (s.windows[i]->alive && s.windows[i]->parent == handle) DestroyWindow(handleOf(*s.windows[i]));
  device::windows::send(*w, WM_DESTROY, 0, 0);
  w->alive = false;
  device::windows::setLive(handle, false);
  device::windows::dropMessagesFor(handle);
  if (!w->parent) {
    device::windows::publishTopLevel();
    if (!device::windows::mainWindow()) device::backend().showWindow(false);
  }
  return result;
}

BOOL IsWindow(HWND handle) {
  return local(handle) ? TRUE : FALSE;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  HWND result = nullptr;
  if (auto f = fault("FindWindowW")) {
    result = reinterpret_cast<HWND>(static_cast<uintptr_t>(*f));
  } else {
    for (auto& w : state().windows) {
      if (!w->alive || w->remote || w->parent) continue;
      if ((!className || w->className == className) && (!windowName || w->title == windowName)) {
        result = handleOf(*w);
        break;
      }
    }
    if (!result && device::running()) {
      if (auto remote = device::instances::find(className, windowName)) {
        Window& proxy = device::windows::addWindow();
        proxy.remote = true;
        proxy.alive = true;
        proxy.remotePid = remote->pid;
        proxy.remoteId = remote->id;
        proxy.className = device::windows::text(className);
        proxy.title = device::windows::text(windowName);
        result = handleOf(proxy);
      }
    }
  }
  if (tracing()) traceCall("FindWindowW", quoted(className) + ", " + quoted(windowName), handleText(result));
  return result;
}

BOOL SetForegroundWindow(HWND handle) {
  auto value = reinterpret_cast<uintptr_t>(handle) & ~static_cast<uintptr_t>(1);
  Window* w = device::windows::byId(static_cast<uint32_t>(value >> 4));
  if ((value & 0xF) != 0 || (value >> 4) > UINT32_MAX || (w && !w->alive)) w = nullptr;
  BOOL result = FALSE;
  if (auto f = fault("SetForegroundWindow")) {
    result = static_cast<BOOL>(*f);
  } else if (w && w->remote) {
    result = device::instances::raise({w->remotePid, w->remoteId}) ? TRUE : FALSE;
  } else if (w) {
    device::backend().raiseWindow();
    device::windows::activate(*w);
    result = TRUE;
  }
  if (tracing()) traceCall("SetForegroundWindow", handleText(handle), boolText(result));
  return result;
}

HWND SetFocus(HWND handle) {
  device::windows::WindowState& s = state();
  Window* previous = device::windows::focusWindow();
  HWND previousHandle = previous ? handleOf(*previous) : nullptr;
  Window* w = local(handle);
  HWND result = previousHandle;
  if (auto f = fault("SetFocus")) {
    result = reinterpret_cast<HWND>(static_cast<uintptr_t>(*f));
  } else if (!handle) {
    device::windows::killFocus();
  } else if (!w) {
    result = nullptr;
  } else {
    Window* top = w;
    while (top->parent && local(top->parent)) top = local(top->parent);
    if (s.active != top->id) device::windows::activate(*top);
    if (w->alive) device::windows::giveFocus(*w);
  }
  if (tracing()) traceCall("SetFocus", handleText(handle), handleText(result));
  return result;
}

HWND GetFocus() {
  Window* w = device::windows::focusWindow();
  return w ? handleOf(*w) : nullptr;
}

BOOL MoveWindow(HWND handle, int x, int y, int width, int height, BOOL repaint) {
  Window* w = local(handle);
  BOOL result = w ? TRUE : FALSE;
  if (auto f = fault("MoveWindow")) {
    result = static_cast<BOOL>(*f);
  } else if (w) {
    w->rect = RECT{x, y, x + width, y + height};
    if (repaint) w->needsPaint = true;
  }
  if (tracing())
    traceCall("MoveWindow",
              handleText(handle) + ", " + std::to_string(x) + ", " + std::to_string(y) + ", " +
                  std::to_string(width) + ", " + std::to_string(height) + ", " + boolText(repaint),
              boolText(result));
  return result;
}

LRESULT DefWindowProcW(HWND handle, UINT message, WPARAM, LPARAM) {
  if (message == WM_CLOSE) {
    DestroyWindow(handle);
  } else if (message == WM_PAINT) {
    if (Window* w = local(handle)) w->needsPaint = false;
  }
  return 0;
}

int GetSystemMetrics(int index) {
  const device::Options& o = device::options();
  int result = index == SM_CXSCREEN ? o.screenWidth : index == SM_CYSCREEN ? o.screenHeight : 0;
  if (auto f = fault("GetSystemMetrics")) result = static_cast<int>(*f);
  if (tracing()) traceCall("GetSystemMetrics", std::to_string(index), std::to_string(result));
  return result;
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  auto value = reinterpret_cast<uintptr_t>(name);
  bool isNumber = value != 0 && value <= 0xFFFF;
  std::wstring key = isNumber ? std::to_wstring(value) : device::windows::text(name);
  HICON result = nullptr;
  if (auto f = fault("LoadIconW")) {
    result = reinterpret_cast<HICON>(static_cast<uintptr_t>(*f));
  } else if (!key.empty()) {
    auto& icons = state().icons;
    auto it = icons.find(key);
    if (it == icons.end()) {
      std::string path = device::windows::iconFolder() + "/" + device::utf8(key.c_str()) + ".png";
      std::error_code ec;
      if (key.find(L'/') == std::wstring::npos && std::filesystem::is_regular_file(path, ec))
        it = icons
                 .emplace(key, std::make_unique<DeviceIcon>(
                                   DeviceIcon{path, "icon(" + device::utf8(key.c_str()) + ")"}))
                 .first;
    }
    if (it != icons.end()) result = it->second.get();
  }
  (void)instance;
  if (tracing())
    traceCall("LoadIconW", isNumber ? std::to_string(value) : quoted(name),
              device::windows::iconText(result));
  return result;
}

HICON LoadIconW(HINSTANCE instance, int id) {
  if (id <= 0 || id > 0xFFFF) return LoadIconW(instance, static_cast<LPCWSTR>(nullptr));
  return LoadIconW(instance, MAKEINTRESOURCEW(static_cast<WORD>(id)));
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous = state().cursor;
  state().cursor = cursor;
  device::backend().showCursor(cursor != nullptr);
  if (tracing()) traceCall("SetCursor", handleText(cursor), handleText(previous));
  return previous;
}

HDC BeginPaint(HWND handle, PAINTSTRUCT* paint) {
  Window* w = local(handle);
  if (paint) {
    *paint = PAINTSTRUCT{};
    if (w) paint->rcPaint = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  }
  if (w) w->needsPaint = false;
  if (tracing()) traceCall("BeginPaint", handleText(handle), "NULL");
  return nullptr;
}

BOOL EndPaint(HWND handle, const PAINTSTRUCT*) {
  BOOL result = local(handle) ? TRUE : FALSE;
  if (tracing()) traceCall("EndPaint", handleText(handle), boolText(result));
  return result;
}
