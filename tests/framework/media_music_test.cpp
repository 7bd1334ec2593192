// The music graph through DSSound and the transport and event calls, on a
// headless device with the virtual clock: the platform calls and their order,
// what is heard when (the end-of-file notification), and the failed builds.
#include <string>
#include <vector>

#include <device/com.h>
#include <device/dshow.h>
#include <device/testing.h>
#include <device/window.h>
#include <gtest/gtest.h>
#include <kelvara.h>

namespace {

using device::testing::traceCalls;

// WM_APP + 1 is 0x8001, the number that the expected SetNotifyWindow record contains.
constexpr UINT kNotifyMessage = WM_APP + 1;
// The empty wide literal in front makes the whole joined literal wide, although the macro expands
// to a narrow one.
const std::wstring kOneSecond = L"" BEATWICK_FIXTURES "/audio/tone_1s.aac";
const std::wstring kThreeSeconds = L"" BEATWICK_FIXTURES "/audio/tone_3s.aac";

// A window procedure is a plain function without access to the fixture, so what it sees is kept in
// globals that are reset before use.
int gNotifications = 0;
// Meaningful only while gNotifications is above 0; it is not reset together with the count.
uint32_t gFirstNotifiedAt = 0;  // device ms

LRESULT notifyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The count is compared before it is raised, so the time is stored for the first notification
  // alone while later ones still count.
  if (message == kNotifyMessage && gNotifications++ == 0) gFirstNotifiedAt = device::testing::now();
  return DefWindowProcW(window, message, wParam, lParam);
}

// The graph under test belongs to the library and not to any DSSound, so it would outlive a test.
// The fixture therefore ends it explicitly and gives each test its own session, COM set-up and
// window.
class MusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gNotifications = 0;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = notifyProc;
    windowClass.lpszClassName = L"MusicTest";
    ASSERT_NE(RegisterClassW(&windowClass), 0);
    window = CreateWindowExW(0, L"MusicTest", L"MusicTest", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    // The order matters: tearing the graph down detaches its notify window, which must still
    // exist, and releases interfaces, which must happen before COM is closed.
    DirectShowDeInit();
    DestroyWindow(window);
    CoUninitialize();
  }

  // Runs the window's messages while the virtual clock moves on in small
  // steps, for at most `limitMs`; the device ms until the window received the
  // first notification, or -1. (An idle poll may jump the clock further on.)
  int64_t msUntilNotified(uint32_t limitMs) {
    const uint32_t start = device::testing::now();
    // Earlier notifications are forgotten, but one that is still waiting in the queue is
    // dispatched below and counts for this wait.
    gNotifications = 0;
    for (;;) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      // The difference is unsigned before it is widened, so it cannot be negative and cannot be
      // mistaken for the -1 of a timeout.
      if (gNotifications > 0) return gFirstNotifiedAt - start;
      // The limit is checked after the queue has been emptied, so a notification due on the last
      // step is still seen.
      if (device::testing::now() - start >= limitMs) return -1;
      // Time moves only in these steps, so a measured moment can be late by about one step; the
      // tests allow 100 ms.
      device::testing::advance(10);
    }
  }

  // Takes one event without waiting and frees its parameters again, as a received event requires.
  // A failed call has delivered nothing, so nothing is freed and the code stays 0.
  static LONG getEvent(LONG* code = nullptr) {
    LONG eventCode = 0, param1 = 0, param2 = 0;
    const LONG result = DirectShowGetEvent(&eventCode, &param1, &param2);
    if (code) *code = eventCode;
    if (result >= 0) DirectShowFreeEvent(eventCode, param1, param2);
    return result;
  }

  // The recorded calls of the graph and its set-up, without their results
  // but for the reference counts that AddRef and Release leave.
  static std::vector<std::string> graphCalls() {
    std::vector<std::string> calls;
    for (const std::string& line : traceCalls()) {
      const std::string name = line.substr(0, line.find('('));
      const bool counted = name == "AddRef" || name == "Release";
      for (const char* wanted : {"CoCreateInstance", "QueryInterface", "SetNotifyWindow", "AddRef", "Release",
                                 "RenderFile", "Run", "Pause", "Stop", "MessageBoxW"}) {
        // The result is cut at the last arrow of the record. Reference counts stay, because they
        // show which release ends the graph.
        if (name == wanted) calls.push_back(counted ? line : line.substr(0, line.rfind(" -> ")));
      }
    }
    return calls;
  }

  // As a member it is constructed before SetUp and destroyed after TearDown, so the device is
  // there for both.
  device::testing::Session session;
  // Writes the handle in the same form as the trace, so that it can be compared as text.
  std::string hexWindow() const {
    char text[24];
    snprintf(text, sizeof text, "0x%llX",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
    return text;
  }

  HWND window = nullptr;
};

TEST_F(MusicTest, ConstructorTearsDownBuildsThenRendersRunsAndPauses) {
  DSSound first(kOneSecond.c_str(), window, kNotifyMessage);
  // Recording starts between the two constructions, so the list opens with the second constructor
  // removing the first one's graph.
  device::testing::startTrace();
  DSSound second(kThreeSeconds.c_str(), window, kNotifyMessage);
  const std::string path = std::string(BEATWICK_FIXTURES) + "/audio/tone_3s.aac";
  const std::vector<std::string> expected = {
      // the first graph released in the record's order, its window detached;
      // the last reference ends it
      "Release(IGraphBuilder) -> 3",
      "Release(IMediaControl) -> 2",
      "Release(IMediaSeeking) -> 1",
      "SetNotifyWindow(0x0, 0x0, 0)",
      "Release(IMediaEventEx) -> 0",
      // the new graph built, notifying the window with the message
      "CoCreateInstance({E436EBB3-524F-11CE-9F53-0020AF0BA770}, 0x3, {56A868A9-0AD4-11CE-B03A-0020AF0BA770})",
      "QueryInterface(IID_IMediaControl)",
      "QueryInterface(IID_IMediaSeeking)",
      "QueryInterface(IID_IMediaEventEx)",
      "SetNotifyWindow(" + hexWindow() + ", 0x8001, 0)",
      // the file held by the object cued at its start
      "RenderFile(\"" + path + "\", NULL)",
      "Run()",
      "Pause()",
  };
  // The four interfaces belong to one object, so its count falls 3, 2, 1, 0. The window has to be
  // detached before the last release, since that call goes through IMediaEventEx. Comparing whole
  // lists also excludes any extra call among those filtered.
  EXPECT_EQ(graphCalls(), expected);
  // The wait is longer than the three-second file, so a graph that was running would have finished
  // within it.
  EXPECT_EQ(msUntilNotified(4000), -1) << "a cued graph stays paused";
}

TEST_F(MusicTest, PathsUpTo259CharactersFitLongerOnesAreCutAndNoneIsEmpty) {
  device::testing::startTrace();
  // 259 characters are the longest path that fits. At 260 and 300 the same "/" and 258 letters
  // remain, so one expected text serves all three lengths.
  for (size_t length : {259u, 260u, 300u}) {
    const std::wstring path = L"/" + std::wstring(length - 1, L'm');
    device::testing::clearTrace();
    DSSound sound(path.c_str(), window, kNotifyMessage);
    const auto render = traceCalls("RenderFile(");
    ASSERT_EQ(render.size(), 1u);
    EXPECT_EQ(render[0].find("RenderFile(\"/" + std::string(258, 'm') + "\", NULL)"), 0u) << length;
  }
  device::testing::clearTrace();
  DSSound none(nullptr, window, kNotifyMessage);
  const auto render = traceCalls("RenderFile(");
  ASSERT_EQ(render.size(), 1u);
  // A null path becomes an empty one and the graph is still asked to render it; the constructor
  // does not skip the step.
  EXPECT_EQ(render[0].find("RenderFile(\"\", NULL)"), 0u) << render[0];
}

TEST_F(MusicTest, EndOfFileReachesTheNotifyWindowOnceAndDrains) {
  DSSound sound(kOneSecond.c_str(), window, kNotifyMessage);
  ASSERT_TRUE(sound.play());
  const int64_t ms = msUntilNotified(3000);
  EXPECT_NEAR(ms, 1000, 100);
  LONG code = 0;
  EXPECT_EQ(getEvent(&code), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  // The first call took the completion event out of the queue, so a second finds nothing.
  EXPECT_LT(getEvent(), 0);
  EXPECT_EQ(msUntilNotified(2000), -1) << "completion is posted once";
}

TEST_F(MusicTest, FreeEventHandsOnTheValuesItIsGiven) {
  DSSound sound(kOneSecond.c_str(), window, kNotifyMessage);
  ASSERT_TRUE(sound.play());
  ASSERT_GE(msUntilNotified(3000), 0);
  device::testing::startTrace();
  EXPECT_EQ(getEvent(), S_OK);
  // These values match no event that was received. They must arrive unchanged, including a
  // negative one and one too large for 16 bits.
  DirectShowFreeEvent(7, -2, 300000);
  EXPECT_EQ(
      traceCalls("FreeEventParams("),
      (std::vector<std::string>{"FreeEventParams(1, 0, 0) -> 0x0", "FreeEventParams(7, -2, 300000) -> 0x0"}));
}

TEST_F(MusicTest, GetEventWithNothingQueuedIsNegativeAtOnce) {
  DSSound sound(kOneSecond.c_str(), window, kNotifyMessage);
  device::testing::startTrace();
  const uint32_t before = device::testing::now();
  EXPECT_EQ(getEvent(), E_ABORT);
  // Null pointers do not stop the call from reaching the graph, as the second GetEvent record
  // below shows.
  EXPECT_EQ(DirectShowGetEvent(nullptr, nullptr, nullptr), E_ABORT)
      << "nowhere to put the values: none written";
  EXPECT_EQ(device::testing::now(), before);
  // The 0 is the timeout: an empty queue answers at once, which is why the clock has not moved.
  EXPECT_EQ(traceCalls("GetEvent("), std::vector<std::string>(2, "GetEvent(0) -> 0x80004004"));
}

TEST_F(MusicTest, DeletingTheSoundLeavesTheMusicPlaying) {
  DSSound* sound = new DSSound(kOneSecond.c_str(), window, kNotifyMessage);
  ASSERT_TRUE(sound->play());
  device::testing::startTrace();
  delete sound;
  // Deletion releases and stops nothing. The graph stays until the next construction or an
  // explicit tear-down.
  EXPECT_TRUE(graphCalls().empty());
  EXPECT_NEAR(msUntilNotified(3000), 1000, 100);
}

TEST_F(MusicTest, SecondSoundSilencesTheFirstAndStaysCued) {
  DSSound first(kOneSecond.c_str(), window, kNotifyMessage);
  ASSERT_TRUE(first.play());
  // The first file is left partly played, so its completion would fall well inside the wait below
  // if its graph were still alive.
  device::testing::advance(300);
  DSSound second(kThreeSeconds.c_str(), window, kNotifyMessage);
  EXPECT_EQ(msUntilNotified(4000), -1) << "the first graph is gone and the second waits";
  ASSERT_TRUE(second.play());
  // The full 3000 ms also show that the run and pause made while cueing used up none of the file.
  EXPECT_NEAR(msUntilNotified(5000), 3000, 100) << "the second starts from its beginning";
}

// Objects hold no graph of their own, so play() on any of them starts the one that exists. The end
// after 1000 ms, not 3000, identifies the newest file.
TEST_F(MusicTest, PlayOnAnOlderObjectRunsTheNewestGraph) {
  DSSound older(kThreeSeconds.c_str(), window, kNotifyMessage);
  DSSound newest(kOneSecond.c_str(), window, kNotifyMessage);
  ASSERT_TRUE(older.play());
  EXPECT_NEAR(msUntilNotified(5000), 1000, 100);
}

TEST_F(MusicTest, PauseAndStopHoldThePositionAndPlayGoesOn) {
  DSSound sound(kOneSecond.c_str(), window, kNotifyMessage);
  ASSERT_TRUE(DirectShowPlay());
  device::testing::advance(300);
  DirectShowPause();
  EXPECT_EQ(msUntilNotified(2000), -1);
  ASSERT_TRUE(DirectShowPlay());
  device::testing::advance(200);
  sound.stop();
  EXPECT_EQ(msUntilNotified(2000), -1);
  ASSERT_TRUE(sound.play());
  // 300 ms were played before the pause and 200 before the stop, so 500 of the 1000 remain.
  // Neither call rewinds, and the long waits between them do not count as playing time.
  EXPECT_NEAR(msUntilNotified(2000), 500, 100);
}

TEST_F(MusicTest, PlayIsTrueOnlyForExactlyS_OK) {
  DSSound sound(kOneSecond.c_str(), window, kNotifyMessage);
  // S_FALSE passes the usual success test of an HRESULT, so this fails if play() checks for
  // success in general and not for S_OK itself.
  device::testing::failNext("Run", S_FALSE);
  EXPECT_FALSE(sound.play());
  device::testing::failNext("Run", E_FAIL);
  EXPECT_FALSE(DirectShowPlay());
  // Each fault applied to one call, so the same graph runs normally afterwards.
  EXPECT_TRUE(DirectShowPlay());
}

// The file is added to the existing graph without a tear-down or a new build, and Run then starts
// everything the graph holds.
TEST_F(MusicTest, QuickPlayJoinsAFurtherFileToTheGraphAndRunsIt) {
  DSSound sound(kThreeSeconds.c_str(), window, kNotifyMessage);
  device::testing::startTrace();
  quickPlay(kOneSecond.c_str());
  const std::string path = std::string(BEATWICK_FIXTURES) + "/audio/tone_1s.aac";
  EXPECT_EQ(graphCalls(), (std::vector<std::string>{"RenderFile(\"" + path + "\", NULL)", "Run()"}));
  // Both chains play; the graph completes when the longer one ends.
  EXPECT_NEAR(msUntilNotified(5000), 3000, 100);
}

// The call has to work with no graph present, both before the first build and after an earlier
// tear-down. The fixture depends on this too, since its TearDown calls it once more.
TEST_F(MusicTest, DeInitTwiceOrWithoutAGraphDoesNothing) {
  device::testing::startTrace();
  DirectShowDeInit();
  EXPECT_TRUE(graphCalls().empty());
  DSSound sound(kOneSecond.c_str(), window, kNotifyMessage);
  ASSERT_TRUE(sound.play());
  DirectShowDeInit();
  device::testing::clearTrace();
  DirectShowDeInit();
  EXPECT_TRUE(graphCalls().empty());
  EXPECT_EQ(msUntilNotified(2000), -1) << "the graph ended with its last interface";
}

TEST_F(MusicTest, WithoutAGraphEveryCallDoesNothingAndReportsFailure) {
  device::testing::startTrace();
  EXPECT_FALSE(DirectShowPlay());
  DirectShowPause();
  DirectShowStop();
  // Without a graph the file is not even offered for rendering, as the empty call list at the end
  // shows.
  quickPlay(kOneSecond.c_str());
  DirectShowFreeEvent(EC_COMPLETE, 0, 0);
  LONG code = 7, param1 = 7, param2 = 7;
  EXPECT_LT(DirectShowGetEvent(&code, &param1, &param2), 0);
  EXPECT_TRUE(graphCalls().empty());
}

TEST_F(MusicTest, EachFailedBuildStepShowsItsTextAndLeavesNothingCallable) {
  const struct {
    const char* fault;
    const char* text;
    // The interfaces are requested one after another, so a step's position in the table is also
    // the number already held.
    size_t obtained;  // interfaces held when the step failed
  } failures[] = {
      {"CoCreateInstance", "Could not initialize DirectShow", 0},
      {"QueryInterface(IID_IMediaControl)", "Could not initialize IMediaControl", 1},
      {"QueryInterface(IID_IMediaSeeking)", "Could not initialize IMediaSeeking", 2},
      {"QueryInterface(IID_IMediaEventEx)", "Could not initialize IMediaEventEx", 3},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.text);
    device::testing::startTrace();
    device::testing::clearTrace();
    device::testing::failNext(f.fault, E_NOINTERFACE);
    // Init reports the failure but leaves the interfaces it already has in place, so the calls
    // below must cope with a partly built graph.
    EXPECT_EQ(DirectShowInit(window, kNotifyMessage), -1);
    const auto boxes = traceCalls("MessageBoxW(");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], std::string("MessageBoxW(NULL, \"") + f.text + "\", \"Error\", 0x0) -> 1");
    // Nothing is called through a graph that was not fully built.
    EXPECT_FALSE(DirectShowPlay());
    EXPECT_LT(getEvent(), 0);
    DirectShowPause();
    DirectShowStop();
    quickPlay(kOneSecond.c_str());
    for (const char* call : {"Run(", "Pause(", "Stop(", "GetEvent(", "RenderFile(", "SetNotifyWindow("})
      EXPECT_TRUE(traceCalls(call).empty()) << call;
    // What the failed build obtained is released by the next tear-down.
    device::testing::clearTrace();
    DirectShowDeInit();
    const auto releases = traceCalls("Release(");
    ASSERT_EQ(releases.size(), f.obtained);
    // A failure at the first step leaves no release at all, and back() on an empty list would be
    // undefined.
    if (f.obtained > 0) {
      // The text after the last space is the remaining count. Reaching 0 proves that the partial
      // build leaked no reference.
      EXPECT_EQ(releases.back().substr(releases.back().rfind(' ')), " 0") << "the graph is gone";
    }
  }
}

// A constructor cannot return the error, so the message box is the one sign of it; the object then
// skips rendering, and its methods report failure or do nothing.
TEST_F(MusicTest, SoundOnAFailedBuildGoesOnSilently) {
  device::testing::failNext("CoCreateInstance", REGDB_E_CLASSNOTREG);
  device::testing::startTrace();
  DSSound sound(kOneSecond.c_str(), window, kNotifyMessage);
  EXPECT_EQ(traceCalls("MessageBoxW(").size(), 1u);
  EXPECT_FALSE(sound.play());
  sound.stop();
  EXPECT_TRUE(traceCalls("RenderFile(").empty());
  EXPECT_EQ(msUntilNotified(2000), -1);
}

}  // namespace
