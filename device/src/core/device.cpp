// Starting and stopping the device: options, clock, device home, trace,
// backend, and the timed work (scripted input, screenshots, --until).
#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <device/options.h>

#include "backend/backend.h"
#include "core/api_call.h"
#include "core/clock.h"
#include "core/device_state.h"
#include "core/input_script.h"
#include "core/replay.h"
#include "core/run_state.h"
#include "core/screen.h"
#include "files/file_layers.h"
#include "files/regular_file.h"
#include "system/state_file.h"
#include "window/single_instance.h"

namespace device {
namespace {

// Brings the device up and down and runs its timed work. start checks the options, files and
// folders first, then opens the trace, clock, screen and backend, undoing what it opened when a
// later step fails. While the device runs, onClock is the clock listener that delivers scripted
// input, saves screenshots and closes the window at the --until moment or after a failure. stop
// takes the parts down and reports whether the run succeeded. All of them share one DeviceState,
// with the failure flag kept apart as an atomic.
struct DeviceState {
  bool running = false;
  Options options;
  std::string home;
  std::unique_ptr<Backend> backend;
  std::unique_ptr<Backend> fallback;  // backend() before start: headless
  std::vector<ScriptEvent> script;
  // Index of the first script event not yet delivered; nextScreenshot does the same for the
  // screenshots.
  size_t nextEvent = 0;
  size_t nextScreenshot = 0;
  bool untilDone = false;
  // Keeps onClock from closing the window again on each later clock move.
  bool failureClosed = false;
  int listener = 0;
};

// Set by failRun from any thread; the window is closed later, by onClock on the program's thread.
std::atomic<bool> gRunFailed{false};

DeviceState& state() {
  static DeviceState instance;
  return instance;
}

std::string defaultHome() {
  // A variable that is set but empty counts as unset.
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg)
    return std::string(xdg) + "/beatwick-device";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/state/beatwick-device";
  return "/tmp/beatwick-device";
}

// Runs whenever the clock moves: everything whose time has come happens now.
void onClock(uint32_t nowMs) {
  DeviceState& s = state();
  // One clock move can pass several events, so all that are due go out, in order. With events at
  // 10, 20 and 50, a move to 32 delivers the first two. The index advances before pushInput is
  // called.
  while (s.nextEvent < s.script.size() && s.script[s.nextEvent].atMs <= nowMs)
    pushInput(s.script[s.nextEvent++].event);
  auto& shots = s.options.screenshots;
  while (s.nextScreenshot < shots.size() && shots[s.nextScreenshot].atMs <= nowMs) {
    const Screenshot& shot = shots[s.nextScreenshot++];
    bool ok = savePng(screen(), shot.file);
    // A failed save sets gRunFailed, which the check at the end of this same call picks up.
    if (!ok) failRun("cannot save the screenshot " + shot.file);
    api::record("Screenshot", ok ? TRUE : FALSE, boolText, [&] { return device::quoted(shot.file); });
  }
  if (s.options.untilGiven && !s.untilDone && s.options.untilMs <= nowMs) {
    s.untilDone = true;
    if (replay::deviceEvent(replay::Item::Kind::Until)) closeMainWindow();
  }
  if (gRunFailed && !s.failureClosed) {
    s.failureClosed = true;
    closeMainWindow();
  }
}

void scheduleTimedWork(DeviceState& s) {
  // Each moment is made known to the clock so that an idle virtual clock jumps to it instead of
  // passing in single steps.
  for (const ScriptEvent& e : s.script) clock::schedule(e.atMs);
  // onClock stops at the first screenshot not yet due, so they must be in time order: given as 500
  // and 200, the one at 200 would otherwise wait until 500. Equal times keep the order of the
  // options. The script needs no sort, since its parser refuses times that go back.
  std::stable_sort(s.options.screenshots.begin(), s.options.screenshots.end(),
                   [](const Screenshot& a, const Screenshot& b) { return a.atMs < b.atMs; });
  for (const Screenshot& shot : s.options.screenshots) clock::schedule(shot.atMs);
  if (s.options.untilGiven) clock::schedule(s.options.untilMs);
  s.listener = clock::addListener(onClock);
}

}  // namespace

bool running() {
  return state().running;
}

void failRun(const std::string& message) {
  // exchange returns the old value, so only the first failure of a run prints its message, even
  // when threads race.
  if (gRunFailed.exchange(true)) return;
  std::fprintf(stderr, "device: %s\n", printable(message).c_str());
  std::fflush(stderr);
}

const Options& options() {
  return state().options;
}

const std::string& home() {
  return state().home;
}

Backend& backend() {
  DeviceState& s = state();
  if (s.backend) return *s.backend;
  if (!s.fallback) s.fallback = makeHeadlessBackend();
  return *s.fallback;
}

bool start(const Options& options, std::string& error) {
  DeviceState& s = state();
  // A second start ends the current run first, with that run's options still in place.
  if (s.running) stop();
  s.options = options;
  if (s.options.headless && !s.options.clockGiven) s.options.clock = ClockMode::Virtual;
  s.script.clear();
  s.nextEvent = s.nextScreenshot = 0;
  s.untilDone = s.failureClosed = false;
  gRunFailed = false;
  // The program's wide streams write UTF-8 text.
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "");

  if (!s.options.replayFile.empty() && !replay::loadReplay(s.options.replayFile, s.options, error))
    return false;
  if (!s.options.inputFile.empty()) {
    std::string text, why;
    if (files::readRegular(s.options.inputFile, files::kScriptFileMax, text, why) != files::Read::Ok) {
      error = "cannot read the input script " + s.options.inputFile + ": " + why;
      return false;
    }
    if (!parseInputScript(text, s.script, error)) return false;
  }
  s.home = s.options.deviceHome.empty() ? defaultHome() : s.options.deviceHome;
  std::error_code ec;
  std::filesystem::create_directories(s.home, ec);
  // The folder itself is tested, not the result of create_directories, which is also false when
  // the folder already exists.
  if (!std::filesystem::is_directory(s.home, ec)) {
    error = "cannot create the device home " + s.home;
    return false;
  }
  for (const Mount& m : s.options.mounts) {
    if (std::filesystem::is_directory(m.hostDir, ec)) continue;
    error = (m.inProgramFolder ? "--tracks " : "--mount " + m.deviceFolder + "=") + m.hostDir +
            ": no such folder";
    return false;
  }
  // Absolute, so a host file handed to another program still names the same file.
  files::configure((std::filesystem::absolute(s.home, ec) / "storage").string(), s.options.mounts);
  // From here on, each failing step must close the home again before it returns.
  if (!instances::openHome(error)) return false;
  system::removeStaleTemporaries(s.home);
  system::removeStaleTemporaries(s.home + "/windows");
  if (!s.options.traceFile.empty() && !openTraceFile(s.options.traceFile, error)) {
    instances::closeHome();
    return false;
  }

  // Clears the scheduled moments and sets time to 0, so it must come before scheduleTimedWork.
  clock::start(s.options.clock == ClockMode::Virtual, s.options.clockStep);
  createScreen(s.options.screenWidth, s.options.screenHeight, s.options.depth);
  s.backend = s.options.headless ? makeHeadlessBackend() : makeSdlBackend();
  if (!s.backend->open(s.options, error)) {
    // open failed, so the backend is dropped without close; the recording failure below closes it
    // first.
    s.backend.reset();
    closeTraceFile();
    instances::closeHome();
    return false;
  }
  if (!s.options.recordFile.empty() && !replay::startRecording(s.options.recordFile, s.options, error)) {
    s.backend->close();
    s.backend.reset();
    closeTraceFile();
    instances::closeHome();
    return false;
  }
  s.running = true;
  startWindows();
  if (!s.options.replayFile.empty()) replay::startReplay(!s.options.headless);
  scheduleTimedWork(s);
  // The clock calls listeners only when time moves forward, so work due at 0 needs this direct
  // call.
  onClock(0);
  return true;
}

bool stop(std::string& error) {
  DeviceState& s = state();
  if (!s.running) return true;
  // Removed first, so that no clock move during the teardown runs timed work. clock::start keeps
  // old listeners, and a leftover one would run everything twice in the next run.
  clock::removeListener(s.listener);
  stopWindows();
  resetCom();
  stopSimpleSound();
  bool ok = replay::finish(error);
  s.backend->closeAudio();
  s.backend->close();
  s.backend.reset();
  s.running = false;
  files::reset();
  closeTraceFile();
  instances::closeHome();
  return ok && !gRunFailed;  // a failed write was reported when it happened
}

void forgetOptions() {
  DeviceState& s = state();
  if (!s.running) s.options = Options{};
}

void stop() {
  std::string error;
  // An empty error means the failure was already printed by failRun.
  if (!stop(error) && !error.empty()) std::fprintf(stderr, "device: %s\n", printable(error).c_str());
}

}  // namespace device
