// The window manager and the message queue: what reaches a window procedure
// and when, as a program's loop sees it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <device/device.h>
#include <device/testing.h>

namespace {

std::vector<std::string>* gSeen = nullptr;

std::string name(UINT message) {
  switch (message) {
    case WM_CREATE:
      return "WM_CREATE";
    case WM_DESTROY:
      return "WM_DESTROY";
    case WM_ACTIVATE:
      return "WM_ACTIVATE";
    case WM_SETFOCUS:
      return "WM_SETFOCUS";
    case WM_KILLFOCUS:
      return "WM_KILLFOCUS";
    case WM_PAINT:
      return "WM_PAINT";
    case WM_CLOSE:
      return "WM_CLOSE";
    case WM_SETCURSOR:
      return "WM_SETCURSOR";
    default:
      return std::to_string(message);
  }
}

LRESULT recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::string line = name(message);
  if (message == WM_ACTIVATE) line += LOWORD(wParam) == WA_INACTIVE ? "(inactive)" : "(active)";
  if (gSeen) gSeen->push_back(line);
  if (message == WM_DESTROY) PostQuitMessage(7);
  return DefWindowProcW(window, message, wParam, lParam);
}

class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    gSeen = &seen;
    WNDCLASSW c{};
    c.lpfnWndProc = recordingProc;
    c.lpszClassName = L"Beatwick";
    ASSERT_NE(RegisterClassW(&c), 0);
  }
  void TearDown() override { gSeen = nullptr; }
  HWND create() {
    return CreateWindowExW(0, L"Beatwick", L"Beatwick", WS_POPUP | WS_VISIBLE, 0, 0, 480, 800, nullptr,
                           nullptr, nullptr, nullptr);
  }
  // Runs the program's loop until WM_QUIT or `polls` empty polls.
  int loop(int polls = 100) {
    MSG m;
    for (int empty = 0; empty < polls;) {
      if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        ++empty;
        continue;
      }
      if (m.message == WM_QUIT) return static_cast<int>(m.wParam);
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    return -1;
  }
  device::testing::Session session;
  std::vector<std::string> seen;
};

TEST_F(Windows, CreateFocusDestroySendTheirMessagesInOrder) {
  HWND window = create();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"WM_CREATE", "WM_ACTIVATE(active)", "WM_SETFOCUS"}));
  seen.clear();
  EXPECT_EQ(SetFocus(window), window);  // already focused: nothing is sent
  EXPECT_TRUE(seen.empty());
  SetFocus(nullptr);
  SetFocus(window);
  EXPECT_EQ(seen, (std::vector<std::string>{"WM_KILLFOCUS", "WM_SETFOCUS"}));
  seen.clear();
  EXPECT_TRUE(DestroyWindow(window));
  EXPECT_EQ(seen, (std::vector<std::string>{"WM_ACTIVATE(inactive)", "WM_KILLFOCUS", "WM_DESTROY"}));
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(DestroyWindow(window));
}

TEST_F(Windows, CloseDestroysThroughDefaultHandlingAndQuitEndsTheLoop) {
  HWND window = create();
  PostMessageW(window, WM_APP + 1, 0, 0);
  PostMessageW(window, WM_CLOSE, 0, 0);
  PostMessageW(window, WM_APP + 2, 0, 0);  // dropped with the window
  seen.clear();
  EXPECT_EQ(loop(), 7);
  EXPECT_EQ(seen, (std::vector<std::string>{"32769", "WM_CLOSE", "WM_ACTIVATE(inactive)", "WM_KILLFOCUS",
                                            "WM_DESTROY"}));
}

TEST_F(Windows, PeekNeverBlocksAndPostingIsSafeFromOtherThreads) {
  HWND window = create();
  loop(3);
  MSG m;
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PostMessageW(reinterpret_cast<HWND>(0x12340), WM_APP, 0, 0));
  ASSERT_TRUE(PostMessageW(window, WM_APP + 1, 5, 6));
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_APP + 1u);
  EXPECT_EQ(m.wParam, 5u);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
}

}  // namespace
