// The media graph on the headless device: interfaces and reference counts,
// state changes and positions on the virtual clock, the end-of-file event and
// its notification, files that must not play, and two graphs at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <device/device.h>
#include <device/testing.h>

#include "audio/mixer.h"
#include "support/wave_file.h"

namespace {

using device::testing::advance;

constexpr UINT kNotifyMessage = 0x8001;
// Serves as the tolerance for positions and end times. A window of 2 * kBufferMs opened one buffer
// before the expected end accepts an end up to one buffer early or late.
constexpr int kBufferMs = 24;  // one 1024-frame buffer of the mixer, rounded up

std::wstring fixture(const std::string& name) {
  std::string path = std::string(BEATWICK_FIXTURES) + "/audio/" + name;
  return std::wstring(path.begin(), path.end());
}

// One graph with its four interfaces, released in the order they were obtained.
struct Graph {
  IGraphBuilder* builder = nullptr;
  IMediaControl* control = nullptr;
  IMediaSeeking* seeking = nullptr;
  IMediaEventEx* events = nullptr;

  // All four pointers are references to one graph: creation gives the first and each
  // QueryInterface adds another, so the graph lives until the fourth Release.
  Graph() {
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&builder)),
              S_OK);
    EXPECT_EQ(builder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)), S_OK);
    EXPECT_EQ(builder->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)), S_OK);
    EXPECT_EQ(builder->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events)), S_OK);
  }
  ~Graph() { release(); }
  // A test may call this early; the pointers are then null, so the destructor's second call does
  // nothing. The order of the list matters to the test that compares the traced counts.
  void release() {
    for (IUnknown* part : std::initializer_list<IUnknown*>{builder, control, seeking, events})
      if (part) part->Release();
    builder = nullptr, control = nullptr, seeking = nullptr, events = nullptr;
  }
  int64_t positionMs() const {
    LONGLONG position = -1;
    EXPECT_EQ(seeking->GetCurrentPosition(&position), S_OK);
    // Positions are in units of 100 ns, 10,000 to the millisecond: 15,000,000 becomes 1500.
    return position / 10'000;
  }
  // Takes one event off the queue without waiting, as the timeout is 0. An empty queue gives a
  // failure code, and `code` then means nothing. The parameters start at -1 so that the checks
  // show they were really written, and each event received is handed back through FreeEventParams.
  HRESULT nextEvent(LONG& code) const {
    LONG_PTR first = -1, second = -1;
    HRESULT result = events->GetEvent(&code, &first, &second, 0);
    if (SUCCEEDED(result)) {
      EXPECT_EQ(first, S_OK);
      EXPECT_EQ(second, 0);
      events->FreeEventParams(code, first, second);
    }
    return result;
  }
  // Advances the clock and counts the EC_COMPLETE events queued meanwhile.
  int completionsWithin(uint32_t ms) const {
    // Empties the queue, so a later call counts just the events that came after this one. Events
    // with other codes are dropped uncounted. With 0 ms it collects what is already queued without
    // moving the clock.
    advance(ms);
    int count = 0;
    LONG code = 0;
    while (nextEvent(code) == S_OK) count += code == EC_COMPLETE;
    return count;
  }
};

// The mixer's next frames, as the sound device would pull them once the
// playing streams are prepared (a fill of nothing waits for that alone).
std::vector<int16_t> pull(int frames) {
  // Samples are interleaved stereo: 4096 frames take 8192 values.
  std::vector<int16_t> samples(size_t(frames) * 2);
  device::audio::Mixer::instance().fillAll(0);
  device::audio::Mixer::instance().render(samples.data(), frames);
  return samples;
}

// Channel is 0 or 1, the offset of the first sample; every second value belongs to it. Widening to
// int before abs lets -32768 become 32768 without overflow.
int peak(const std::vector<int16_t>& samples, int channel) {
  int top = 0;
  for (size_t i = size_t(channel); i < samples.size(); i += 2) top = std::max(top, std::abs(int(samples[i])));
  return top;
}

class MediaGraph : public ::testing::Test {
 protected:
  void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  void TearDown() override { CoUninitialize(); }
  // As a member it is made before SetUp and destroyed after TearDown, so the device outlasts COM
  // and the graphs local to a test body.
  device::testing::Session session_;
};

LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

// The window is never shown; it only has to be a target for posted messages. The registration
// result is not looked at, so the returned handle is what tells a caller whether it worked.
HWND makeWindow() {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = windowProc;
  windowClass.lpszClassName = L"MediaTest";
  RegisterClassW(&windowClass);
  return CreateWindowExW(0, L"MediaTest", L"MediaTest", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                         nullptr);
}

// The notification messages waiting in the queue, with their lParam.
std::vector<LPARAM> notifications() {
  // Removes all messages of the thread, not only the notifications, and ends with a poll of an
  // empty queue. Since such a poll can move the virtual clock, call it after any checks that
  // depend on time.
  std::vector<LPARAM> found;
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
    if (message.message == kNotifyMessage) found.push_back(message.lParam);
  return found;
}

TEST_F(MediaGraph, GivesItsInterfacesAndEndsWithTheLastRelease) {
  Graph graph;
  // A non-null dummy, so that the refused query must be seen to clear it.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(graph.builder->QueryInterface(IID_IContact, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  ASSERT_EQ(graph.builder->RenderFile(fixture("tone_3s.aac").c_str(), nullptr), S_OK);
  ASSERT_EQ(graph.control->Run(), S_OK);
  EXPECT_TRUE(device::audio::Mixer::instance().anyActive());

  device::testing::startTrace();
  // Cleared right before the release, so the trace holds the four Release calls and none from the
  // set-up above.
  device::testing::clearTrace();
  graph.release();
  EXPECT_EQ(device::testing::traceCalls("Release("),
            (std::vector<std::string>{"Release(IGraphBuilder) -> 3", "Release(IMediaControl) -> 2",
                                      "Release(IMediaSeeking) -> 1", "Release(IMediaEventEx) -> 0"}));
  // The session and its mixer are still alive here, so it is the last Release that must have
  // stopped the stream.
  EXPECT_FALSE(device::audio::Mixer::instance().anyActive()) << "the music ends with the graph";
}

TEST_F(MediaGraph, PositionFollowsTheClockOnlyWhileRunning) {
  Graph graph;
  ASSERT_EQ(graph.builder->RenderFile(fixture("tone_3s.aac").c_str(), nullptr), S_OK);
  LONGLONG duration = 0;
  ASSERT_EQ(graph.seeking->GetDuration(&duration), S_OK);
  // The duration is in 100 ns units, so dividing by 1e7 gives seconds.
  EXPECT_NEAR(double(duration) / 1e7, 3.0, 0.2);
  EXPECT_EQ(graph.positionMs(), 0);

  // Each step calls one state change, lets time pass and gives the total position expected
  // afterwards. Pause and Stop both hold it: 1000 stays 1000, 1500 stays 1500. The Run after Stop
  // goes on from there to 1700, so Stop does not rewind.
  struct Step {
    HRESULT (IMediaControl::*change)();
    uint32_t advanceMs;
    int64_t positionMs;
  } steps[] = {
      {&IMediaControl::Run, 1000, 1000}, {&IMediaControl::Pause, 500, 1000}, {&IMediaControl::Run, 500, 1500},
      {&IMediaControl::Stop, 500, 1500}, {&IMediaControl::Run, 200, 1700},
  };
  for (const Step& step : steps) {
    EXPECT_EQ((graph.control->*step.change)(), S_OK);
    advance(step.advanceMs);
    // Each position is checked against its absolute target, so tolerances do not add up over the
    // steps.
    EXPECT_NEAR(graph.positionMs(), step.positionMs, kBufferMs);
  }
}

TEST_F(MediaGraph, QueuesEndOfFileOnceAndPostsTheNotification) {
  HWND window = makeWindow();
  ASSERT_NE(window, nullptr);
  Graph graph;
  // The 7 is instance data, which comes back as the lParam of the posted message.
  ASSERT_EQ(graph.events->SetNotifyWindow(reinterpret_cast<OAHWND>(window), LONG(kNotifyMessage), 7), S_OK);
  ASSERT_EQ(graph.builder->RenderFile(fixture("tone_3s.aac").c_str(), nullptr), S_OK);
  LONG code = 0;
  EXPECT_EQ(graph.nextEvent(code), E_ABORT) << "nothing is queued before the end";

  ASSERT_EQ(graph.control->Run(), S_OK);
  // No end may come by 2976 ms, exactly one by 3024 ms, and no further one in the 3000 ms after
  // that.
  EXPECT_EQ(graph.completionsWithin(3000 - kBufferMs), 0);
  EXPECT_EQ(graph.completionsWithin(2 * kBufferMs), 1);
  EXPECT_EQ(graph.completionsWithin(3000), 0) << "the end is queued once";
  // Polled only now: an empty poll lets the virtual clock jump ahead.
  EXPECT_EQ(notifications(), std::vector<LPARAM>{7}) << "posted once, with the instance data";
}

TEST_F(MediaGraph, NullNotifyWindowStopsThePosting) {
  HWND window = makeWindow();
  Graph graph;
  graph.events->SetNotifyWindow(reinterpret_cast<OAHWND>(window), LONG(kNotifyMessage), 0);
  // A null window takes back the registration made just before. The event itself must still be
  // queued, as the count below shows; only the posting stops.
  graph.events->SetNotifyWindow(0, 0, 0);
  ASSERT_EQ(graph.builder->RenderFile(fixture("tone_1s.aac").c_str(), nullptr), S_OK);
  graph.control->Run();
  EXPECT_EQ(graph.completionsWithin(2000), 1);
  EXPECT_TRUE(notifications().empty());
}

TEST_F(MediaGraph, RenderFileOutcomeForEachKindOfFile) {
  struct Case {
    const char* file;
    HRESULT result;
    // Also tells whether the file is accepted at all: from 0 up, GetDuration must succeed; at -1
    // it must fail because no chain was built.
    int completesAtMs;  // -1: never
  } cases[] = {
      {"tone_1s.aac", S_OK, 998},
      {"tone_1s.wav", S_OK, 1000},
      {"truncated.aac", S_OK, 1068},
      {"missing.aac", MEDIA_E_FILE_NOT_FOUND, -1},
      {"empty.aac", VFW_E_UNSUPPORTED_STREAM, -1},
      {"not_audio.aac", VFW_E_UNSUPPORTED_STREAM, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Graph graph;
    EXPECT_EQ(graph.builder->RenderFile(fixture(c.file).c_str(), nullptr), c.result);
    LONGLONG duration = 0;
    EXPECT_EQ(SUCCEEDED(graph.seeking->GetDuration(&duration)), c.completesAtMs >= 0)
        << "a failed file adds no chain";
    ASSERT_EQ(graph.control->Run(), S_OK) << "an empty graph runs too";
    if (c.completesAtMs < 0) {
      EXPECT_EQ(graph.completionsWithin(10'000), 0) << "an empty graph never completes";
      continue;
    }
    // For 998 the graph must be silent about its end until 974 ms and report it once by 1022 ms.
    EXPECT_EQ(graph.completionsWithin(uint32_t(c.completesAtMs - kBufferMs)), 0);
    EXPECT_EQ(graph.completionsWithin(2 * kBufferMs), 1);
  }
}

// A PCM WAV whose header claims any rate and channel count, with `dataBytes` of silence.
void writeWave(const std::string& path, uint32_t rate, uint16_t channels, uint32_t dataBytes) {
  // `dataBytes` is the total over all channels: 65536 bytes at 8 channels are 4096 frames. The
  // temporary stream closes at the end of the statement, so the file is complete when a test opens
  // it.
  std::ofstream(path, std::ios::binary)
      << test_support::waveFile(std::vector<int16_t>(dataBytes / 2), rate, channels);
}

// Runs `work`, and ends the whole test program if it takes longer than
// `limit`: a file that must be refused at once must not stall first.
template <typename Work>
void withinSeconds(int limit, const char* what, Work work) {
  std::mutex lock;
  std::condition_variable finished;
  bool done = false;
  // The work stays on the calling thread and only the waiting is done here. The predicate covers
  // work that finishes before the wait begins, when the notification would otherwise be missed.
  std::thread watchdog([&] {
    std::unique_lock wait(lock);
    if (finished.wait_for(wait, std::chrono::seconds(limit), [&] { return done; })) return;
    std::fprintf(stderr, "%s: still busy after %d s\n", what, limit);
    // A stuck call cannot be interrupted from another thread, so the process ends at once, without
    // running destructors that might wait for it too.
    std::_Exit(1);
  });
  work();
  {
    // `done` is set under the mutex, so the watchdog cannot check it and then miss the
    // notification. The join must follow before the locals it refers to go out of scope.
    std::lock_guard set(lock);
    done = true;
  }
  finished.notify_all();
  watchdog.join();
}

TEST_F(MediaGraph, AbsurdRatesAndChannelCountsAreRefusedAtOnce) {
  // The cases sit on both sides of each limit: 7999 Hz is refused and 8000 plays, 384,000 plays
  // and 384,001 is refused, 8 channels play and 9 do not. The last case joins the highest rate
  // with the most channels.
  struct Case {
    const char* name;
    uint32_t rate;
    uint16_t channels;
    uint32_t dataBytes;
    bool plays;
  } cases[] = {
      {"1ghz.wav", 1'000'000'000, 2, 65536, false},
      {"264mhz.wav", 264'000'000, 2, 65536, false},
      {"1hz.wav", 1, 2, 65536, false},
      {"intro.aac", 1, 1, 4096 - 44, false},  // a small WAV under a music file's name
      {"7999hz.wav", 7999, 1, 16000, false},
      {"384001hz.wav", 384'001, 1, 65536, false},
      {"9channels.wav", 44100, 9, 65536, false},
      {"8khz.wav", 8000, 1, 16000, true},
      {"384khz.wav", 384'000, 2, 65536, true},
      {"8channels.wav", 44100, 8, 65536, true},
      {"384khz8channels.wav", 384'000, 8, 65536, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = session_.home() + "/" + c.name;
    writeWave(path, c.rate, c.channels, c.dataBytes);
    std::wstring file(path.begin(), path.end());
    withinSeconds(5, c.name, [&] {
      // The graph lives inside the timed work, so its release counts towards the limit as well.
      Graph graph;
      EXPECT_EQ(graph.builder->RenderFile(file.c_str(), nullptr), c.plays ? S_OK : VFW_E_UNSUPPORTED_STREAM);
      // SND_NODEFAULT matters here: without it a refused file could be replaced by the default
      // sound and still report success. PlaySound must agree with RenderFile on every case.
      EXPECT_EQ(PlaySound(file.c_str(), nullptr, SND_ASYNC | SND_NODEFAULT), c.plays ? TRUE : FALSE);
      // Stops the asynchronous sound so that it does not run on into the next case.
      PlaySound(nullptr, nullptr, 0);
    });
  }
}

TEST_F(MediaGraph, DamagedFilesFailOrPlayToAnEnd) {
  std::ifstream in(std::string(BEATWICK_FIXTURES) + "/audio/tone_1s.aac", std::ios::binary);
  const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string damagedPath = session_.home() + "/damaged.aac";
  // A fixed seed makes the same damage on every run, so a failing variant can be repeated. It is
  // carried on from one variant to the next, which gives each its own positions and values.
  uint32_t seed = 12345;
  for (int variant = 0; variant < 8; ++variant) {
    SCOPED_TRACE(variant);
    std::string bytes = original;
    // Damage grows from 40 writes in variant 0 to 320 in variant 7. Fewer bytes may really change,
    // since a position can be hit twice.
    for (int i = 0; i < 40 * (variant + 1); ++i) {
      seed = seed * 1664525u + 1013904223u;
      bytes[seed % bytes.size()] = char(seed >> 24);
    }
    std::ofstream(damagedPath, std::ios::binary) << bytes;
    Graph graph;
    std::wstring file(damagedPath.begin(), damagedPath.end());
    HRESULT result = graph.builder->RenderFile(file.c_str(), nullptr);
    graph.control->Run();
    // Either outcome of RenderFile is accepted, but it must be consistent: a file taken on ends
    // exactly once within 3 s, and a refused one leaves an empty graph that never completes.
    EXPECT_EQ(graph.completionsWithin(3000), SUCCEEDED(result) ? 1 : 0);
  }
}

TEST_F(MediaGraph, RunThenPauseCuesAtTheStartWithTheDecoderPrimed) {
  Graph graph;
  ASSERT_EQ(graph.builder->RenderFile(fixture("tone_3s.aac").c_str(), nullptr), S_OK);
  graph.control->Run();
  // No time passes between Run and Pause, so the position must stay at 0 even after the clock
  // moves on by a second.
  graph.control->Pause();
  advance(1000);
  EXPECT_EQ(graph.positionMs(), 0);
  graph.control->Run();
  // The sound device's first pull finds decoded sound waiting, without a decoding pass.
  auto first = pull(4096);
  EXPECT_GT(peak(first, 0), 10'000);
}

TEST_F(MediaGraph, NewGraphSilencesTheOldOne) {
  Graph first;
  ASSERT_EQ(first.builder->RenderFile(fixture("tone_3s.aac").c_str(), nullptr), S_OK);
  first.control->Run();
  advance(500);
  Graph second;
  // Merely creating the second graph stops the first: its position stays at 500 although another
  // 500 ms go by, and nothing has been rendered yet.
  advance(500);
  EXPECT_NEAR(first.positionMs(), 500, kBufferMs) << "the old graph stopped at once";
  ASSERT_EQ(second.builder->RenderFile(fixture("tone_3s.aac").c_str(), nullptr), S_OK);
  second.control->Run();
  // Running the old graph again must not take the sound back. It stays at 500 while the new one
  // advances from 0 to 500.
  first.control->Run();
  advance(500);
  EXPECT_NEAR(first.positionMs(), 500, kBufferMs);
  EXPECT_NEAR(second.positionMs(), 500, kBufferMs);
  // This call moves the clock past the end of the second graph's file. The next one therefore asks
  // for 0 ms and just collects the event already queued.
  EXPECT_EQ(first.completionsWithin(5000), 0);
  EXPECT_EQ(second.completionsWithin(0), 1);
}

TEST_F(MediaGraph, EveryChainIsMixed) {
  auto levelOf = [](std::initializer_list<const char*> files) {
    // Each measurement has its own graph, released on return, so earlier files do not add to the
    // next level.
    Graph graph;
    for (const char* file : files) EXPECT_EQ(graph.builder->RenderFile(fixture(file).c_str(), nullptr), S_OK);
    graph.control->Run();
    pull(2048);  // past the resampler's start
    int level = peak(pull(4096), 1);
    EXPECT_EQ(graph.completionsWithin(1100), 1) << "one end for all chains";
    return level;
  };
  int single = levelOf({"tone_1s.wav"});
  // 16384 is half of the 16-bit full scale, which leaves room for two such tones to add up.
  EXPECT_NEAR(single, 16384, 600);
  // Two equal tones should double the level; 1.9 times is asked for because the sum reaches the
  // 16-bit ceiling. For 16384 the bound is 31129, below the top value of 32767. The multiplication
  // comes first, so the integer division loses less than one.
  EXPECT_GT(levelOf({"tone_1s.wav", "tone_1s.wav"}), single * 19 / 10) << "a second file joins the first";
  EXPECT_GT(levelOf({"two_streams.mka"}), single * 19 / 10) << "a chain for each audio stream";
}

TEST_F(MediaGraph, InjectedFaultsFailTheNamedCall) {
  Graph graph;
  // Arms a fault for one call: the same RenderFile succeeds further down without anything being
  // reset.
  device::testing::failNext("RenderFile", E_FAIL);
  EXPECT_EQ(graph.builder->RenderFile(fixture("tone_1s.aac").c_str(), nullptr), E_FAIL);
  LONGLONG duration = 0;
  EXPECT_EQ(graph.seeking->GetDuration(&duration), E_FAIL) << "nothing was added";

  // Naming the interface narrows the fault, so the query for IMediaControl in between passes and
  // leaves it armed.
  device::testing::failNext("QueryInterface(IID_IMediaSeeking)", E_NOINTERFACE);
  IMediaControl* control = nullptr;
  IMediaSeeking* seeking = nullptr;
  EXPECT_EQ(graph.builder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)), S_OK);
  EXPECT_EQ(graph.builder->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)),
            E_NOINTERFACE);
  EXPECT_EQ(seeking, nullptr);
  // Gives back the extra reference from the query above; the graph's own four are released
  // separately.
  control->Release();

  ASSERT_EQ(graph.builder->RenderFile(fixture("tone_1s.aac").c_str(), nullptr), S_OK);
  // S_FALSE counts as success for SUCCEEDED, yet the injected result replaces the call's effect,
  // so the position stays at 0.
  device::testing::failNext("Run", S_FALSE);
  EXPECT_EQ(graph.control->Run(), S_FALSE);
  advance(500);
  EXPECT_EQ(graph.positionMs(), 0) << "a failed Run does not run";
}

TEST_F(MediaGraph, TraceRecordsTheCallsWithTheirArguments) {
  // Tracing starts before the graph is built, so the three queries in its constructor are recorded
  // too, in the order they are made.
  device::testing::startTrace();
  device::testing::clearTrace();
  Graph graph;
  std::wstring file = fixture("tone_1s.aac");
  graph.builder->RenderFile(file.c_str(), nullptr);
  graph.control->Run();
  LONG code = 0;
  graph.nextEvent(code);
  std::string path(file.begin(), file.end());
  EXPECT_EQ(device::testing::traceCalls("QueryInterface("),
            (std::vector<std::string>{"QueryInterface(IID_IMediaControl) -> 0x0",
                                      "QueryInterface(IID_IMediaSeeking) -> 0x0",
                                      "QueryInterface(IID_IMediaEventEx) -> 0x0"}));
  EXPECT_EQ(device::testing::traceCalls("RenderFile("),
            std::vector<std::string>{"RenderFile(\"" + path + "\", NULL) -> 0x0"});
  EXPECT_EQ(device::testing::traceCalls("Run("), std::vector<std::string>{"Run() -> 0x0"});
  // Nothing has finished yet, so the poll gives E_ABORT, which the trace prints as 0x80004004. The
  // 0 in brackets is the timeout.
  EXPECT_EQ(device::testing::traceCalls("GetEvent("), std::vector<std::string>{"GetEvent(0) -> 0x80004004"});
}

}  // namespace
