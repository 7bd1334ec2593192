// The recording and the replay of a run, at the device's own moments (see
// replay.h). A mismatch ends the replay at once with one line naming the
// replay's line and what differed.
#include "core/replay.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "core/clock.h"
#include "core/device_state.h"
#include "core/trace.h"
#include "media/filter_graph.h"
#include "system/state_file.h"

namespace device::replay {
namespace {

// The device's state files that the program can read (the registry and the
// volume); a replay starts from the recorded copies.
constexpr const char* kStateFiles[] = {"registry.txt", "volume.txt"};

// Calls made every frame: they go into the digest only. Every other call is
// rare enough to be kept whole, so that a replay names the one that differs.
constexpr std::string_view kDrawingCalls[] = {"Blt",
                                              "AlphaBlt",
                                              "GetDC",
                                              "ReleaseDC",
                                              "SetTextColor",
                                              "SetTextAlign",
                                              "SetBkMode",
                                              "SetBkColor",
                                              "ExtTextOutW",
                                              "DrawTextW",
                                              "GetTickCount",
                                              "PeekMessageW",
                                              "SetCursor",
                                              "SetPixel",
                                              "GetPixel",
                                              "Lock",
                                              "Unlock",
                                              "StretchBlt",
                                              "BitBlt",
                                              "SelectObject",
                                              "GetObject",
                                              "FillRect",
                                              "TransparentImage",
                                              "AlphaBlend",
                                              "GetTextExtentPoint32W",
                                              "PatBlt",
                                              "Rectangle",
                                              "Polygon",
                                              "Ellipse",
                                              "MoveToEx",
                                              "LineTo",
                                              "GetSurfaceDesc",
                                              "DispatchMessageW"};

// The device's own notes in the trace, not calls of the program.
constexpr std::string_view kDeviceNotes[] = {"Screenshot"};

// An exact, case-sensitive search; taking the array by reference lets the compiler supply its
// length, so a list can grow without a count to keep up to date.
template <size_t N>
bool among(std::string_view name, const std::string_view (&names)[N]) {
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

// The state of the one recording or replay, shared by every function here. A recording fills the
// writer, the pending lines and the digest; a replay walks through the recorded items with next
// and builds its own digest to compare.
struct Session {
  // Calls may come from any thread; a moment of the clock calls back in.
  std::recursive_mutex lock;
  // Atomic because call(), recording() and replaying() read these two without holding the lock.
  std::atomic<bool> recording{false};
  std::atomic<bool> replaying{false};
  // Whether a replay waits for real time before each move of the clock or runs as fast as it can.
  bool paced = false;
  std::string path;
  Writer writer;
  bool writeReported = false;
  // While the clock moves, what the moment sets off is noted after its step.
  bool inStep = false;
  // Lines noted while inStep is set, written by recordStep once the step's own line is out.
  std::vector<std::string> pending;
  // Hash of the calls since the last check; it goes back to the basis after each one.
  uint64_t digest = 0;
  uint32_t frames = 0;
  // Replay.
  Recording replayed;
  // Index of the first recorded item not yet matched. It moves only on a match, so a mismatch can
  // name the line from it.
  size_t next = 0;
  // Recorded input that replayEvents has reached and deliverInput has not yet handed over.
  std::vector<InputEvent> inputs;
  // The real moment that stands for device time 0 in a paced replay.
  std::chrono::steady_clock::time_point realStart;
};

Session& session() {
  static Session instance;
  return instance;
}

// Digests made from these two constants are stored in the recordings, so changing either makes the
// checks of existing recordings fail.
constexpr uint64_t kFnvBasis = 1469598103934665603ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

void mix(uint64_t& hash, std::string_view text) {
  for (char c : text) {
    // Through unsigned char, because a plain char may be signed and a byte above 0x7F would then
    // also flip the upper bits of the hash.
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnvPrime;
  }
  // The newline closes each text, so that "ab" then "c" does not hash like "a" then "bc".
  hash ^= '\n';
  hash *= kFnvPrime;
}

// Gives for example "GetTickCount() -> 16". This text is hashed, recorded and compared as a whole,
// so any change to its form breaks existing recordings.
std::string callText(std::string_view function, std::string_view arguments, std::string_view result) {
  std::string text(function);
  text += '(';
  text += arguments;
  text += ") -> ";
  text += result;
  return text;
}

// Eight hex digits are plenty: a program that goes astray keeps differing.
uint32_t folded(uint64_t digest) {
  // The upper half is folded onto the lower one: 0x0123456789ABCDEF becomes 0x01234567 ^
  // 0x89ABCDEF, which is 0x88888888.
  return static_cast<uint32_t>(digest ^ (digest >> 32));
}

std::string digestText(uint64_t value) {
  char text[12];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

// Recording: a line now, or after the step that is under way.
void note(Session& s, std::string text) {
  // Callers hold the session lock, and so does the step, so only the thread that is moving the
  // clock can get here with inStep set; the others wait until the step is over.
  if (s.inStep) {
    s.pending.push_back(std::move(text));
    return;
  }
  s.writer.line(text);
}

// Worded to follow "where the recording has", as the mismatch messages use it.
std::string describe(const Item& item) {
  switch (item.kind) {
    case Item::Kind::Step:
      return item.step == Step::Poll    ? "a poll of the message queue"
             : item.step == Step::Frame ? "a presented frame"
                                        : "an idle poll";
    case Item::Kind::Input:
      return "input \"" + inputLine(item.atMs, item.input) + "\"";
    case Item::Kind::Until:
      return "the close at --until";
    case Item::Kind::Complete:
      return "the end of the music";
    case Item::Kind::Position:
      return "a read of the music's position";
    case Item::Kind::Call:
      return "the call " + item.call;
    case Item::Kind::Check:
      return "the drawing digest " + digestText(item.value);
  }
  return "?";
}

// Never returns, and callers rely on that: expect() indexes the items right after its end check.
[[noreturn]] void mismatch(const std::string& what) {
  Session& s = session();
  const auto& items = s.replayed.items;
  uint32_t line = s.next < items.size() ? items[s.next].line : (items.empty() ? 1 : items.back().line);
  std::string where = s.next < items.size() ? "" : " (after the end of the recording)";
  std::fprintf(stderr, "replay line %u%s: %s\n", line, where.c_str(), printable(what).c_str());
  // _Exit neither runs destructors nor is sure to flush streams, so the output is flushed by hand
  // first. Skipping the destructors matters because this can happen with the lock held and other
  // threads running.
  std::fflush(nullptr);
  std::_Exit(1);
}

// The next recorded item, which must be of `kind` and pass `matches`;
// `doing` says what the program did instead, for the message.
template <typename Matches>
const Item& expect(Session& s, Item::Kind kind, const std::string& doing, Matches matches) {
  const auto& items = s.replayed.items;
  if (s.next >= items.size()) mismatch("the program " + doing + " where the recording has ended");
  const Item& item = items[s.next];
  if (item.kind != kind || !matches(item))
    mismatch("the program " + doing + " where the recording has " + describe(item));
  // Only a matching item is used up. The reference returned points into the recording and stays
  // good until finish() clears it.
  ++s.next;
  return item;
}

const Item& expect(Session& s, Item::Kind kind, const std::string& doing) {
  return expect(s, kind, doing, [](const Item&) { return true; });
}

const char* stepDoing(Step kind) {
  return kind == Step::Poll    ? "polled the message queue"
         : kind == Step::Frame ? "presented a frame"
                               : "idled";
}

// What the recorded moment set off: the close at --until, the end of the
// music, and the input delivered at this poll.
void replayEvents(Session& s) {
  const auto& items = s.replayed.items;
  while (s.next < items.size()) {
    const Item& item = items[s.next];
    if (item.kind != Item::Kind::Until && item.kind != Item::Kind::Complete && item.kind != Item::Kind::Input)
      return;
    // The events were written with the time after their step, so the clock has to be moved before
    // this runs. Any other time means that the replay has drifted from the recording.
    if (item.atMs != clock::now())
      mismatch("the device is at " + std::to_string(clock::now()) + " ms where the recording has " +
               describe(item));
    // Moved on before the event is set off, so that calls the event leads to are matched against
    // the items after it.
    ++s.next;
    if (item.kind == Item::Kind::Until) closeMainWindow();
    if (item.kind == Item::Kind::Complete) media::completeHeardGraph();
    if (item.kind == Item::Kind::Input) s.inputs.push_back(item.input);
  }
}

void replayStep(Session& s, Step kind) {
  // A step of another kind is a mismatch too: a poll where the recording has a presented frame
  // ends the replay.
  const Item& item =
      expect(s, Item::Kind::Step, stepDoing(kind), [&](const Item& i) { return i.step == kind; });
  if (item.deltaMs) {
    if (s.paced) {
      // The due time is counted from the start of the replay, not from the last step, so late
      // wake-ups do not add up. At 1000 ms with a step of 16 it is realStart plus 1016 ms. The sum
      // is made in 64 bits so that it cannot wrap.
      auto due = s.realStart + std::chrono::milliseconds(uint64_t(clock::now()) + item.deltaMs);
      std::this_thread::sleep_until(due);
    }
    clock::advance(item.deltaMs);
  }
  replayEvents(s);
  // The frame count rises only for presented frames, just as in recordStep; the two have to count
  // alike or the checks fall in different places.
  if (kind != Step::Frame || ++s.frames % kFramesPerCheck != 0) return;
  const auto& items = s.replayed.items;
  // Compared before expect() so that the message can show both digests; expect() below then covers
  // a check that is absent and moves past one that agrees.
  if (s.next < items.size() && items[s.next].kind == Item::Kind::Check &&
      items[s.next].value != folded(s.digest))
    mismatch("the frames drawn up to " + std::to_string(clock::now()) +
             " ms differ from the recording's (digest " + digestText(folded(s.digest)) + ", recorded " +
             digestText(items[s.next].value) + ")");
  expect(s, Item::Kind::Check, "drew a frame");
  s.digest = kFnvBasis;
}

void reportWriteFailure(Session& s) {
  if (s.writeReported) return;
  // Set before failRun, so the failure is reported once per recording even if this is reached
  // again.
  s.writeReported = true;
  failRun("cannot write the replay file " + s.path);
}

void recordStep(Session& s, Step kind) {
  uint32_t before = clock::now();
  // From here to the reset below, the clock may call back into deviceEvent(), position() or call()
  // on this thread; note() holds their lines back.
  s.inStep = true;
  if (kind == Step::Poll) clock::update();
  if (kind == Step::Frame) clock::framePresented();
  if (kind == Step::Idle) clock::idle();
  s.inStep = false;
  s.writer.step(kind, clock::now() - before);
  if (s.writer.failed()) reportWriteFailure(s);
  // The step has to come first in the file, since a replay moves the clock by it and only then
  // checks event times. If a frame moves the clock from 1000 to 1016 and the music ends there, the
  // step of 16 ms is written, then "1016 complete".
  for (std::string& text : s.pending) s.writer.line(text);
  s.pending.clear();
  if (kind == Step::Frame && ++s.frames % kFramesPerCheck == 0) {
    s.writer.line("c " + digestText(folded(s.digest)));
    s.digest = kFnvBasis;
  }
}

}  // namespace

bool startRecording(const std::string& path, const Options& options, std::string& error) {
  Session& s = session();
  Header h;
  h.screenWidth = options.screenWidth;
  h.screenHeight = options.screenHeight;
  h.depth = options.depth;
  h.tickStart = options.tickStart;
  h.audioOffsetMs = options.audioOffsetMs;
  h.clock = options.clock == ClockMode::Real ? "real" : "virtual:" + std::to_string(options.clockStep);
  for (const char* name : kStateFiles) {
    std::string text, why;
    // A state file that cannot be read is left out of the header, and the recording goes on
    // without it.
    if (files::readRegular(system::stateFilePath(name), files::kStateFileMax, text, why) == files::Read::Ok)
      h.stateFiles[name] = text;
  }
  // Opened before the session is changed, so a failure here leaves no recording under way.
  if (!s.writer.open(path, h, error)) return false;
  s.path = path;
  s.recording = true;
  s.writeReported = false;
  s.digest = kFnvBasis;
  s.frames = 0;
  s.pending.clear();
  setSessionTracing(true);
  return true;
}

// Reads the recording into the session and makes the options match it; startReplay() then uses
// what was read. On false, error holds the reason.
bool loadReplay(const std::string& path, Options& options, std::string& error) {
  Session& s = session();
  std::string text, why;
  if (files::readRegular(path, files::kScriptFileMax, text, why) != files::Read::Ok) {
    error = "cannot read the replay file " + path + ": " + why;
    return false;
  }
  if (!parse(text, s.replayed, error)) {
    error = path + ": " + error;
    return false;
  }
  const Header& h = s.replayed.header;
  // Always returns false, so that a check can set the error and leave in one statement.
  auto differs = [&](const char* what, const std::string& recorded, const std::string& given) {
    error = path + ": the recording's " + what + " is " + recorded + ", this run's " + given;
    return false;
  };
  std::string recordedScreen = std::to_string(h.screenWidth) + "x" + std::to_string(h.screenHeight);
  std::string givenScreen = std::to_string(options.screenWidth) + "x" + std::to_string(options.screenHeight);
  // Only values given on the command line are compared; parseOptions has cleared the marks for
  // those from the config file, which are simply replaced by the recording's below.
  if (options.screenGiven && recordedScreen != givenScreen)
    return differs("screen", recordedScreen, givenScreen);
  if (options.depthGiven && h.depth != options.depth)
    return differs("depth", std::to_string(h.depth), std::to_string(options.depth));
  if (options.tickStartGiven && h.tickStart != options.tickStart)
    return differs("tick start", std::to_string(h.tickStart), std::to_string(options.tickStart));
  options.screenWidth = h.screenWidth;
  options.screenHeight = h.screenHeight;
  options.depth = h.depth;
  options.tickStart = h.tickStart;
  // Unlike the screen, depth and tick start, an audio offset given for this run may differ from
  // the recorded one, and it wins.
  if (!options.audioOffsetGiven) options.audioOffsetMs = h.audioOffsetMs;
  // The replay moves the clock itself: a virtual clock that nothing else moves.
  options.clock = ClockMode::Virtual;
  options.clockStep = 0;
  return true;
}

// Needs a successful loadReplay() first, as it starts from the items and state files stored there.
void startReplay(bool paced) {
  Session& s = session();
  s.replaying = true;
  s.paced = paced;
  s.next = 0;
  s.frames = 0;
  s.digest = kFnvBasis;
  s.inputs.clear();
  s.realStart = std::chrono::steady_clock::now();
  // The overlay is given a pointer into the session's own recording, which therefore has to stay
  // in place until finish() takes the overlay away.
  system::setStateOverlay(&s.replayed.header.stateFiles);
  setSessionTracing(true);
  // What the recording noted before its first step (a close at 0 ms).
  replayEvents(s);
}

// Ends whichever of the two is under way and returns true if neither is. An unfinished replay is
// described in error; a failed recording goes through reportWriteFailure instead.
bool finish(std::string& error) {
  Session& s = session();
  setSessionTracing(false);
  bool ok = true;
  if (s.recording) {
    s.recording = false;
    if (!s.writer.close()) {
      ok = false;
      reportWriteFailure(s);
    }
  }
  if (s.replaying) {
    s.replaying = false;
    // Taken away before the recording is cleared below, because the overlay points into it.
    system::setStateOverlay(nullptr);
    const auto& items = s.replayed.items;
    // Items left over mean that the program stopped earlier than it did when recorded.
    if (s.next < items.size()) {
      ok = false;
      error = "replay line " + std::to_string(items[s.next].line) +
              ": the program ended where the recording has " + describe(items[s.next]);
    }
    s.replayed = Recording{};
    s.inputs.clear();
  }
  return ok;
}

bool recording() {
  return session().recording;
}

bool replaying() {
  return session().replaying;
}

// The clock's own update, frame and idle functions run only outside a replay; a replay moves the
// clock by the recorded amounts instead.
void step(Step kind) {
  Session& s = session();
  std::lock_guard guard(s.lock);
  if (s.replaying) return replayStep(s, kind);
  if (s.recording) return recordStep(s, kind);
  if (kind == Step::Poll) clock::update();
  if (kind == Step::Frame) clock::framePresented();
  if (kind == Step::Idle) clock::idle();
}

// Returns false during a replay, because replayEvents sets off the recorded close and the end of
// the music itself. Otherwise the event is live, and a recording notes it with the current time.
bool deviceEvent(Item::Kind kind) {
  Session& s = session();
  std::lock_guard guard(s.lock);
  if (s.replaying) return false;
  if (s.recording)
    note(s, std::to_string(clock::now()) + (kind == Item::Kind::Until ? " until" : " complete"));
  return true;
}

void deliverInput(std::vector<InputEvent>& events) {
  Session& s = session();
  std::lock_guard guard(s.lock);
  if (s.replaying) {
    // Only the recorded input reaches the program; closing the window (or
    // Ctrl+C headless) ends the replay.
    for (const InputEvent& e : events) {
      if (e.kind != InputEvent::Kind::Close) continue;
      std::fprintf(stderr, "replay stopped at %u ms: the window was closed\n", clock::now());
      std::fflush(nullptr);
      std::_Exit(1);
    }
    // The recorded input takes the place of the live events, which the swap leaves in s.inputs to
    // be dropped by the clear.
    events.swap(s.inputs);
    s.inputs.clear();
    return;
  }
  if (!s.recording) return;
  // Written after the line of the step before it, where replayEvents looks for input.
  for (const InputEvent& e : events) s.writer.line(inputLine(clock::now(), e));
}

// A replay ignores the position passed in and returns the recorded one, so the program sees the
// same music time again. Each read is an item of its own, so their number and order must match
// too.
uint64_t position(uint64_t frames) {
  Session& s = session();
  std::lock_guard guard(s.lock);
  if (s.replaying) return expect(s, Item::Kind::Position, "read the music's position").value;
  if (s.recording) note(s, "position " + std::to_string(frames));
  return frames;
}

void call(std::string_view function, std::string_view arguments, std::string_view result) {
  Session& s = session();
  // Tested before taking the lock, so a run with neither active pays almost nothing per call.
  if (!s.recording && !s.replaying) return;
  if (among(function, kDeviceNotes)) return;
  std::lock_guard guard(s.lock);
  std::string text = callText(function, arguments, result);
  // Every call that gets this far is hashed, including those also kept whole below. A drawing call
  // that differs therefore shows only at the next check, as a different digest.
  mix(s.digest, text);
  if (among(function, kDrawingCalls)) return;
  if (s.recording) {
    if (s.writer.failed()) reportWriteFailure(s);
    return note(s, "= " + text);
  }
  // The whole text must agree, so another argument or result is a mismatch just as another
  // function is.
  expect(s, Item::Kind::Call, "called " + text, [&](const Item& i) { return i.call == text; });
}

}  // namespace device::replay
