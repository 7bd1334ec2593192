// The device clock: real (the system's monotonic clock) or virtual (moved by
// presented frames and idle jumps). Time is kept in 64 bits internally so
// that scheduling never sees the 32-bit wrap that GetTickCount shows.
#include "core/clock.h"

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <vector>

namespace device::clock {
namespace {

using Steady = std::chrono::steady_clock;

struct ClockState {
  bool isVirtual = true;
  uint32_t step = 16;
  // Read by other threads (sound output); written on the program thread.
  std::atomic<uint64_t> elapsed{0};
  Steady::time_point realStart = Steady::now();
  std::multiset<uint64_t> scheduled;
  std::map<int, Listener> listeners;
  std::vector<Listener> spare;  // storage for moveTo's copy of them
  int nextListener = 1;
};

ClockState& state() {
  static ClockState instance;
  return instance;
}

void dropPast(ClockState& s) {
  while (!s.scheduled.empty() && *s.scheduled.begin() <= s.elapsed) s.scheduled.erase(s.scheduled.begin());
}

void moveTo(uint64_t to) {
  ClockState& s = state();
  if (to <= s.elapsed) return;
  s.elapsed = to;
  dropPast(s);
  // A listener may add or remove listeners; run over a copy. Its storage is
  // kept for the next move, so a frame allocates nothing (a move from within
  // a listener finds none kept and makes its own).
  std::vector<Listener> listeners = std::move(s.spare);
  listeners.clear();
  for (auto& [id, listener] : s.listeners) listeners.push_back(listener);
  auto nowMs = static_cast<uint32_t>(s.elapsed);
  for (auto& listener : listeners) listener(nowMs);
  listeners.clear();
  s.spare = std::move(listeners);
}

}  // namespace

void start(bool isVirtual, uint32_t step) {
  ClockState& s = state();
  s.isVirtual = isVirtual;
  s.step = step;
  s.elapsed = 0;
  s.realStart = Steady::now();
  s.scheduled.clear();
}

uint32_t now() {
  return static_cast<uint32_t>(state().elapsed);
}

void update() {
  ClockState& s = state();
  if (s.isVirtual) return;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - s.realStart).count();
  moveTo(static_cast<uint64_t>(ms));
}

void framePresented() {
  ClockState& s = state();
  if (s.isVirtual) moveTo(s.elapsed + s.step);
}

void idle() {
  ClockState& s = state();
  if (!s.isVirtual) return;
  // Nothing scheduled: time still passes, one step per idle poll, so a
  // program waiting on GetTickCount without presenting comes to its end.
  uint64_t to = s.scheduled.empty() ? s.elapsed + s.step : *s.scheduled.begin();
  moveTo(to);
}

void advance(uint32_t ms) {
  ClockState& s = state();
  if (s.isVirtual) {
    moveTo(s.elapsed + ms);
    return;
  }
  s.realStart -= std::chrono::milliseconds(ms);
  update();
}

bool isVirtual() {
  return state().isVirtual;
}

void schedule(uint32_t atMs) {
  ClockState& s = state();
  if (atMs > s.elapsed) s.scheduled.insert(atMs);
}

int64_t untilNextScheduled() {
  ClockState& s = state();
  if (s.scheduled.empty()) return -1;
  return static_cast<int64_t>(*s.scheduled.begin() - s.elapsed);
}

int addListener(Listener listener) {
  ClockState& s = state();
  int id = s.nextListener++;
  s.listeners[id] = std::move(listener);
  return id;
}

void removeListener(int id) {
  state().listeners.erase(id);
}

}  // namespace device::clock
