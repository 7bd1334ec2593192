// The call record and injected faults, in a test and from a real run.
#include <fstream>
#include <sstream>

#include "device/core_fixture.h"
#include "device/core_process.h"
#include "support/temp_folder.h"
#include "support/text_file.h"

namespace {

using coretest::DeviceTest;

class Trace : public DeviceTest {
 protected:
  void SetUp() override { startDevice(); }
};

// The clock stands still until it is advanced, so the calls made while creating the window carry
// time 0 and the message box exactly 1532.
TEST_F(Trace, LinesCarryTimeNameArgumentsAndResult) {
  device::testing::startTrace();
  createWindow();
  device::testing::advance(1532);
  SHFullScreen(GetFocus(), SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON);
  MessageBoxW(nullptr, L"Missing \"file\"", L"Error", MB_OK);
  std::vector<std::string> lines = device::testing::trace();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "0 RegisterClassW(style=0x0, \"Beatwick\", hIcon=NULL, hbrBackground=NULL) -> 49152");
  EXPECT_EQ(lines[1],
            "0 CreateWindowExW(dwExStyle=0x0, \"Beatwick\", \"Beatwick\", dwStyle=0x90000000, 0, 0, 480, "
            "800) -> 0x10");
  // Calls looked up by name come without their time. The flags 0x2 and 0x8 combine to 0xA, and
  // 0x10 is the window that has the focus.
  EXPECT_EQ(device::testing::traceCalls("SHFullScreen("),
            (std::vector<std::string>{"SHFullScreen(0x10, 0xA) -> TRUE"}));
  EXPECT_EQ(lines.back(), "1532 MessageBoxW(NULL, \"Missing \\\"file\\\"\", \"Error\", 0x0) -> 1");
  device::testing::stopTrace();
  // A call after the stop must add no line, while the lines recorded before stay readable.
  GetTickCount();
  EXPECT_EQ(device::testing::trace().size(), lines.size());
}

TEST_F(Trace, AFaultFailsTheNextCallsThenTheCallWorksAgain) {
  device::testing::startTrace();
  WNDCLASSW c{};
  c.lpfnWndProc = coretest::recordingProc;
  c.lpszClassName = L"Beatwick";
  RegisterClassW(&c);
  // The result to return comes first, then how many calls get it: two creations give NULL and the
  // third goes through.
  device::testing::failNext("CreateWindowExW", 0, 2);
  auto create = [] {
    return CreateWindowExW(0, L"Beatwick", L"Beatwick", WS_POPUP | WS_VISIBLE, 0, 0, 480, 800, nullptr,
                           nullptr, nullptr, nullptr);
  };
  EXPECT_EQ(create(), nullptr);
  EXPECT_EQ(create(), nullptr);
  EXPECT_TRUE(received.empty());  // a failed call does nothing else
  EXPECT_NE(create(), nullptr);
  // Failed calls are recorded too, with the result that was forced on them.
  EXPECT_EQ(device::testing::traceCalls("CreateWindowExW(").size(), 3u);
  EXPECT_TRUE(device::testing::traceCalls("CreateWindowExW(")[0].ends_with(") -> NULL"));

  device::testing::failNext("CoCreateInstance", E_OUTOFMEMORY);
  device::testing::clearFaults();
  // Without a count the fault holds for a single call, so the second message box returns IDOK
  // again.
  device::testing::failNext("MessageBoxW", 0);
  EXPECT_EQ(MessageBoxW(nullptr, L"t", L"c", MB_OK), 0);
  EXPECT_EQ(MessageBoxW(nullptr, L"t", L"c", MB_OK), IDOK);
}

// At 500 ms the run ends by posting message 16, WM_CLOSE, to its window, which leads to the quit
// message and exit code 0. The file is read only after the process has ended, when its writing is
// complete.
TEST(TraceFile, ARealRunWritesTheRecordToItsTraceFile) {
  test_support::TempFolder folder("beatwick-core");
  ASSERT_TRUE(folder.made());
  std::string trace = folder.string() + "/trace.txt";
  coretest::Child run({coretest::probe(), "--headless", "--until", "500", "--device-home", folder.string(),
                       "--trace", trace});
  EXPECT_EQ(run.wait(), 0);
  const std::string text = test_support::readFile(trace);
  EXPECT_NE(text.find("0 SetFocus(0x10) -> 0x10\n"), std::string::npos) << text;
  EXPECT_NE(text.find("500 PostMessageW(0x10, 16, wParam=0x0, lParam=0x0) -> TRUE\n"), std::string::npos);
  // The search starts at the blank after the time, so the moment of quitting is left open.
  EXPECT_NE(text.find(" PostQuitMessage(0) -> void\n"), std::string::npos);
}

}  // namespace
