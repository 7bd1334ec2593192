// The process's one message queue: posted messages (from any thread), input
// turned into messages, the quit message and WM_PAINT, and the idle rule that
// keeps a never-waiting loop from burning a core or stalling the virtual clock.
#include <algorithm>
#include <deque>
#include <mutex>
#include <set>
#include <vector>

#include <device/window.h>

#include "audio/output.h"
#include "backend/backend.h"
#include "core/api_call.h"
#include "core/clock.h"
#include "core/device_state.h"
#include "core/input.h"
#include "core/replay.h"
#include "core/screen.h"
#include "window/single_instance.h"
#include "window/window_table.h"

namespace device::windows {
namespace {

// How long an idle poll on the real clock waits while a song plays, so that
// its end is noticed; with nothing playing it waits for the next event.
constexpr int64_t kPlayingWaitMs = 20;

struct QueueState {
  std::mutex lock;  // guards `posted` and `live`
  std::deque<MSG> posted;
  std::set<uintptr_t> live;
  // The program's thread only.
  std::vector<InputEvent> input;
  bool quit = false;
  int quitCode = 0;
  uint64_t presentsAtLastEmptyPoll = ~0ull;
};

QueueState& state() {
  static QueueState instance;
  return instance;
}

bool inFilter(UINT message, UINT low, UINT high) {
  if (low == 0 && high == 0) return true;
  return message >= low && message <= high;
}

void post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  QueueState& q = state();
  MSG m{window, message, wParam, lParam, device::options().tickStart + clock::now(), POINT{0, 0}};
  std::lock_guard guard(q.lock);
  q.posted.push_back(m);
}

void askForCursor(Window& w, UINT mouseMessage) {
  send(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(handleOf(w)),
       MAKELPARAM(1, static_cast<WORD>(mouseMessage)));
}

void deliverMouse(const InputEvent& e) {
  Window* w = mainWindow();
  if (!w) return;
  const Options& o = device::options();
  LPARAM point = pointParam(e.x, e.y, o.screenWidth, o.screenHeight);
  UINT message = e.kind == InputEvent::Kind::Down   ? WM_LBUTTONDOWN
                 : e.kind == InputEvent::Kind::Move ? WM_MOUSEMOVE
                                                    : WM_LBUTTONUP;
  // The pointer is set for the window before the button message arrives.
  if (message == WM_LBUTTONDOWN) askForCursor(*w, message);
  post(handleOf(*w), message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, point);
}

void deliver(const InputEvent& e) {
  switch (e.kind) {
    case InputEvent::Kind::Down:
    case InputEvent::Kind::Move:
    case InputEvent::Kind::Up:
      deliverMouse(e);
      break;
    case InputEvent::Kind::Key:
      if (Window* w = focusWindow()) post(handleOf(*w), WM_KEYDOWN, e.key, 1);
      break;
    case InputEvent::Kind::FocusLost:
      focusLost();
      break;
    case InputEvent::Kind::FocusGained:
      focusGained();
      break;
    case InputEvent::Kind::PointerEnter:
      if (Window* w = mainWindow()) askForCursor(*w, WM_MOUSEMOVE);
      break;
    case InputEvent::Kind::Close:
      if (Window* w = mainWindow()) post(handleOf(*w), WM_CLOSE, 0, 0);
      break;
  }
}

// Brings the queue up to date: clock, window system, other processes, input.
void pump() {
  replay::step(replay::Step::Poll);
  backend().pollEvents();
  instances::poll();
  QueueState& q = state();
  // A replay hands its recorded input over at every poll, with or without
  // new input from the window.
  bool replaying = replay::replaying();
  while (!q.input.empty() || replaying) {
    std::vector<InputEvent> events;
    events.swap(q.input);
    replay::deliverInput(events);
    for (const InputEvent& e : events) deliver(e);
    replaying = false;
  }
}

bool take(MSG* out, HWND window, UINT low, UINT high, bool remove) {
  QueueState& q = state();
  if (q.quit && !window && inFilter(WM_QUIT, low, high)) {
    *out = MSG{
        nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, device::options().tickStart + clock::now(), {}};
    if (remove) q.quit = false;
    return true;
  }
  {
    std::lock_guard guard(q.lock);
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
      if ((window && it->hwnd != window) || !inFilter(it->message, low, high)) continue;
      *out = *it;
      if (remove) q.posted.erase(it);
      return true;
    }
  }
  Window* w = paintPending();
  if (w && (!window || window == handleOf(*w)) && inFilter(WM_PAINT, low, high)) {
    *out = MSG{handleOf(*w), WM_PAINT, 0, 0, device::options().tickStart + clock::now(), {}};
    return true;
  }
  return false;
}

// The program polls an empty queue without having presented since its last
// empty poll: let time reach the next event instead of spinning.
void idle() {
  QueueState& q = state();
  uint64_t presents = presentCount();
  bool idle = presents == q.presentsAtLastEmptyPoll;
  q.presentsAtLastEmptyPoll = presents;
  if (!idle) return;
  if (clock::isVirtual() || replay::replaying()) {
    replay::step(replay::Step::Idle);
    return;
  }
  int64_t wait = audio::playing() ? kPlayingWaitMs : -1;
  int64_t next = clock::untilNextScheduled();
  if (next >= 0 && (wait < 0 || next < wait)) wait = next;
  if (wait != 0) backend().waitEvents(wait);
  replay::step(replay::Step::Idle);
}

std::string messageText(const MSG& m) {
  return args(handleText(m.hwnd), m.message, "wParam=" + hex(m.wParam),
              "lParam=" + hex(static_cast<uint64_t>(m.lParam)));
}

BOOL postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  QueueState& q = state();
  {
    std::lock_guard guard(q.lock);
    if (window && !q.live.count(reinterpret_cast<uintptr_t>(window))) return FALSE;
  }
  post(window, message, wParam, lParam);
  backend().wake();
  return TRUE;
}

BOOL peekMessage(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  bool remove = (removeFlags & PM_REMOVE) != 0;
  pump();
  if (take(message, window, filterMin, filterMax, remove)) return TRUE;
  idle();
  pump();
  return take(message, window, filterMin, filterMax, remove) ? TRUE : FALSE;
}

}  // namespace

void setLive(HWND handle, bool live) {
  QueueState& q = state();
  std::lock_guard guard(q.lock);
  if (live) {
    q.live.insert(reinterpret_cast<uintptr_t>(handle));
  } else {
    q.live.erase(reinterpret_cast<uintptr_t>(handle));
  }
}

void dropMessagesFor(HWND handle) {
  QueueState& q = state();
  std::lock_guard guard(q.lock);
  std::erase_if(q.posted, [&](const MSG& m) { return m.hwnd == handle; });
}

void resetQueue() {
  QueueState& q = state();
  {
    std::lock_guard guard(q.lock);
    q.posted.clear();
    q.live.clear();
  }
  q.input.clear();
  q.quit = false;
  q.quitCode = 0;
  q.presentsAtLastEmptyPoll = ~0ull;
}

}  // namespace device::windows

namespace device {

void pushInput(const InputEvent& event) {
  windows::state().input.push_back(event);
}

intptr_t pointParam(int x, int y, int screenWidth, int screenHeight) {
  auto clampTo = [](int v, int size) { return static_cast<WORD>(std::clamp(v, 0, std::max(size - 1, 0))); };
  return MAKELPARAM(clampTo(x, std::min(screenWidth, 0x10000)), clampTo(y, std::min(screenHeight, 0x10000)));
}

}  // namespace device

using device::boolText;
namespace api = device::api;

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return api::call(
      "PostMessageW", boolText, [&] { return device::windows::postMessage(window, message, wParam, lParam); },
      [&] {
        return device::windows::messageText(MSG{window, message, wParam, lParam, 0, {}});
      });
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  device::windows::Window* w = device::windows::local(window);
  return w ? device::windows::send(*w, message, wParam, lParam) : 0;
}

void PostQuitMessage(int exitCode) {
  auto& q = device::windows::state();
  q.quit = true;
  q.quitCode = exitCode;
  api::recordVoid("PostQuitMessage", [&] { return device::decimal(exitCode); });
}

BOOL PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!message) return FALSE;
  if (auto f = api::injected<BOOL>("PeekMessageW"))
    return api::record("PeekMessageW", *f, device::decimal, api::noArgs);
  BOOL taken = device::windows::peekMessage(message, window, filterMin, filterMax, removeFlags);
  // Empty polls are not recorded: a never-waiting loop makes millions.
  if (!taken) return FALSE;
  return api::record("PeekMessageW", taken, boolText, [&] { return device::windows::messageText(*message); });
}

BOOL TranslateMessage(const MSG*) {
  return FALSE;
}

LRESULT DispatchMessageW(const MSG* message) {
  if (!message) return 0;
  device::windows::Window* w = device::windows::local(message->hwnd);
  if (!w) return 0;
  LRESULT result = device::windows::send(*w, message->message, message->wParam, message->lParam);
  if (message->message == WM_PAINT && w->alive && w->needsPaint) {
    // A procedure that ignored WM_PAINT would be asked again for ever.
    w->needsPaint = false;
  }
  return result;
}
