// The window manager and the message queue: what reaches a window procedure
// and when, as a program's loop sees it.
#include <thread>

#include "device/core_fixture.h"

namespace {

using coretest::DeviceTest;

// Turns messages into names that read well when a comparison fails. Activation is split by the low
// word of wParam, which holds the state; a message without a case appears as its decimal number,
// such as 256 for WM_KEYDOWN or 32769 for WM_APP + 1.
std::vector<std::string> names(const std::vector<coretest::Received>& received) {
  std::vector<std::string> out;
  for (const auto& r : received) {
    switch (r.message) {
      case WM_CREATE:
        out.push_back("WM_CREATE");
        break;
      case WM_DESTROY:
        out.push_back("WM_DESTROY");
        break;
      case WM_ACTIVATE:
        out.push_back(LOWORD(r.wParam) == WA_INACTIVE ? "WM_ACTIVATE(inactive)" : "WM_ACTIVATE(active)");
        break;
      case WM_SETFOCUS:
        out.push_back("WM_SETFOCUS");
        break;
      case WM_KILLFOCUS:
        out.push_back("WM_KILLFOCUS");
        break;
      case WM_PAINT:
        out.push_back("WM_PAINT");
        break;
      case WM_CLOSE:
        out.push_back("WM_CLOSE");
        break;
      case WM_SETCURSOR:
        out.push_back("WM_SETCURSOR");
        break;
      default:
        out.push_back(std::to_string(r.message));
    }
  }
  return out;
}

using Names = std::vector<std::string>;

class Windows : public DeviceTest {
 protected:
  void SetUp() override { startDevice(); }
};

TEST_F(Windows, CreateFocusDestroySendTheirMessagesInOrder) {
  HWND window = createWindow();
  // No loop has run yet: these messages are sent straight to the window procedure during creation
  // and do not pass through the queue.
  EXPECT_EQ(names(received), (Names{"WM_CREATE", "WM_ACTIVATE(active)", "WM_SETFOCUS"}));
  received.clear();
  EXPECT_EQ(SetFocus(window), window);  // already focused: nothing is sent
  EXPECT_TRUE(received.empty());
  // SetFocus returns the window that had the focus before. Taking the focus away and giving it
  // back sends only the focus pair, with no activation messages.
  EXPECT_EQ(SetFocus(nullptr), window);
  EXPECT_EQ(SetFocus(window), nullptr);
  EXPECT_EQ(names(received), (Names{"WM_KILLFOCUS", "WM_SETFOCUS"}));
  received.clear();
  EXPECT_TRUE(DestroyWindow(window));
  // The window loses activation and focus before it is told of its destruction. After that its
  // handle is dead, so a second destroy fails and a search by name finds nothing.
  EXPECT_EQ(names(received), (Names{"WM_ACTIVATE(inactive)", "WM_KILLFOCUS", "WM_DESTROY"}));
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(DestroyWindow(window));
  EXPECT_EQ(FindWindowW(L"Beatwick", L"Beatwick"), nullptr);
}

TEST_F(Windows, CloseDestroysThroughDefaultHandlingAndQuitEndsTheLoop) {
  HWND window = createWindow();
  PostMessageW(window, WM_APP + 1, 0, 0);
  PostMessageW(window, WM_CLOSE, 0, 0);
  PostMessageW(window, WM_APP + 2, 0, 0);  // dropped with the window
  // Posted messages wait for the loop, so clearing here removes only those sent during creation.
  received.clear();
  EXPECT_EQ(loop(), 7);
  EXPECT_EQ(names(received),
            (Names{"32769", "WM_CLOSE", "WM_ACTIVATE(inactive)", "WM_KILLFOCUS", "WM_DESTROY"}));
}

// The quit message overtakes one posted earlier, and its wParam carries the exit code.
TEST_F(Windows, QuitIsTakenBeforeAnythingStillQueued) {
  HWND window = createWindow();
  PostMessageW(window, WM_APP + 1, 0, 0);
  PostQuitMessage(3);
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 3u);
}

TEST_F(Windows, PeekNeverBlocksAndPostingIsSafeFromOtherThreads) {
  HWND window = createWindow();
  // Takes the first paint out of the way; otherwise the next peek would find it and not an empty
  // queue.
  loop(3);
  MSG m;
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PostMessageW(reinterpret_cast<HWND>(0x12340), WM_APP, 0, 0));

  constexpr int kPerThread = 500;
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t)
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) PostMessageW(window, WM_APP + 1, static_cast<WPARAM>(t), i);
    });
  // With the posters joined before the first peek, an empty queue really means the end, and the
  // count must be 4 x 500 = 2000.
  for (auto& p : posters) p.join();
  // Indexed by the thread number in wParam. Starting at -1 makes the first expected value 0; how
  // the threads mix with each other is left open.
  std::vector<LPARAM> last(4, -1);
  int taken = 0;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    ASSERT_EQ(m.message, WM_APP + 1u);
    EXPECT_EQ(m.lParam, last[m.wParam] + 1);  // each thread's messages in its order
    last[m.wParam] = m.lParam;
    ++taken;
  }
  EXPECT_EQ(taken, 4 * kPerThread);
}

TEST_F(Windows, PaintIsOfferedUntilValidatedAndDefaultHandlingValidates) {
  HWND window = createWindow();
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_PAINT);
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_PAINT);  // still invalid: PM_REMOVE does not validate
  // Default handling marks the window as painted, which is what stops the offer.
  DefWindowProcW(window, WM_PAINT, 0, 0);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  // Size and place are unchanged, but the last argument asks for a repaint and makes the whole
  // window invalid again, as the paint rectangle of 480 x 800 shows.
  MoveWindow(window, 0, 0, 480, 800, TRUE);
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  PAINTSTRUCT paint;
  BeginPaint(window, &paint);
  EndPaint(window, &paint);
  EXPECT_EQ(paint.rcPaint.right, 480);
  EXPECT_EQ(paint.rcPaint.bottom, 800);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Windows, CreationFailsForUnknownClassOrRefusedCreate) {
  EXPECT_EQ(CreateWindowExW(0, L"Nobody", L"x", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  WNDCLASSW c{};
  c.lpszClassName = L"Refuses";
  // Answering WM_CREATE with -1 refuses the window: creation then returns NULL and must not leave
  // the focus on the refused window.
  c.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    return m == WM_CREATE ? -1 : DefWindowProcW(w, m, wp, lp);
  };
  ASSERT_NE(RegisterClassW(&c), 0);
  EXPECT_EQ(RegisterClassW(&c), 0);  // the name is taken
  EXPECT_EQ(CreateWindowExW(0, L"Refuses", L"x", WS_POPUP | WS_VISIBLE, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                            nullptr),
            nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
}

// Has no common start, because the test picks its own screen size.
class Screen : public DeviceTest {};

TEST_F(Screen, MetricsAreTheDeviceScreenAndAllKeysIsRecorded) {
  startDevice(device::testing::Session::headlessOptions(240, 320));
  device::testing::startTrace();
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 320);
  EXPECT_EQ(AllKeys(TRUE), TRUE);
  EXPECT_EQ(device::testing::traceCalls("GetSystemMetrics("),
            (std::vector<std::string>{"GetSystemMetrics(0) -> 240", "GetSystemMetrics(1) -> 320"}));
  EXPECT_EQ(device::testing::traceCalls("AllKeys("), (std::vector<std::string>{"AllKeys(TRUE) -> TRUE"}));
}

class Input : public DeviceTest {};

// Script lines give a time in milliseconds, an action and its values. The loop runs to 50 so that
// the last line, at 40, is still played.
TEST_F(Input, ScriptedTouchesArriveAsPackedPointsClampedToTheScreen) {
  startDevice(device::testing::Session::headlessOptions(),
              "10 down 5 6\n20 move 700 -3\n30 up 479 799\n40 move 65535 65535\n");
  createWindow();
  loop(50);
  auto downs = only(WM_LBUTTONDOWN), moves = only(WM_MOUSEMOVE), ups = only(WM_LBUTTONUP);
  ASSERT_EQ(downs.size(), 1u);
  // Unlike the mouse in the SDL window, the script delivers a move even after the touch has been
  // lifted.
  ASSERT_EQ(moves.size(), 2u);
  ASSERT_EQ(ups.size(), 1u);
  // y sits in the high word and x in the low word, so the point (5, 6) is 0x00060005. The point
  // (700, -3) is clamped to (479, 0), which leaves just 479.
  EXPECT_EQ(downs[0].lParam, 0x00060005);
  EXPECT_EQ(downs[0].wParam, MK_LBUTTON);
  EXPECT_EQ(downs[0].atMs, 10u);
  EXPECT_EQ(moves[0].lParam, 479);  // x clamped to 479, y to 0
  EXPECT_EQ(ups[0].lParam, (799 << 16) | 479);
  EXPECT_EQ(moves[1].lParam, (799 << 16) | 479);
  EXPECT_EQ(ups[0].wParam, 0u);
  EXPECT_EQ(only(WM_SETCURSOR).size(), 1u);  // set before the touch-down
}

TEST_F(Input, KeysFocusAndCloseFromTheScript) {
  startDevice(device::testing::Session::headlessOptions(),
              "5 key 37\n6 key 117\n10 focus lost\n12 key 38\n20 focus gained\n30 close\n");
  createWindow();
  received.clear();
  EXPECT_EQ(loop(), 7);
  auto keys = only(WM_KEYDOWN);
  // Keys 37 and 117 come before the focus is lost at 10 and arrive. Key 38 at 12 is dropped and
  // not kept for later, so it is missing after the focus returns at 20 as well.
  ASSERT_EQ(keys.size(), 2u);  // the key pressed without the focus goes nowhere
  EXPECT_EQ(keys[0].wParam, VK_LEFT);
  EXPECT_EQ(keys[1].wParam, VK_F6);
  // The two 256 entries are those key-downs. The closing at 30 goes the same way as a posted
  // WM_CLOSE, through deactivation and loss of focus to the destruction.
  EXPECT_EQ(names(received),
            (Names{"WM_PAINT", "256", "256", "WM_ACTIVATE(inactive)", "WM_KILLFOCUS", "WM_ACTIVATE(active)",
                   "WM_SETFOCUS", "WM_CLOSE", "WM_ACTIVATE(inactive)", "WM_KILLFOCUS", "WM_DESTROY"}));
}

}  // namespace
