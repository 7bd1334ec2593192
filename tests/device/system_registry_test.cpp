// The device registry: values survive a restart of the device, a missing
// value is an error, names ignore letter case, every line of the file is
// kept, and a write that fails leaves the old file whole.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <device/device.h>
#include <device/testing.h>
#include "support/temp_folder.h"

namespace {

// Exercises the registry calls from both sides of registry.txt in the device home: some tests
// write through the calls and inspect the text, others plant text and read it through the calls.
// Each test opens a Session before its first registry call, and the file is found through that
// session's home or the folder given to it. fileText returns the raw content for exact comparison,
// while readValue checks the result code and hands back the data.
constexpr const wchar_t* kRing = L"ControlPanel\\SoundCategories\\Ring";

// A file that cannot be opened gives an empty string, so a missing file shows up as a text
// mismatch. Line ends are not translated, which lets a test see \r\n.
std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The data starts as 0xDEADBEEF so that a call which succeeds without storing anything is not
// mistaken for a stored 0 or 1. Tests that expect an error ignore the returned data.
DWORD readValue(LPCWSTR key, LPCWSTR name, HRESULT expected = S_OK) {
  DWORD data = 0xDEADBEEF;
  EXPECT_EQ(RegistryGetDWORD(HKEY_CURRENT_USER, key, name, &data), expected);
  return data;
}

TEST(SystemRegistry, ValuesSurviveARestartInAReadableFile) {
  test_support::TempFolder folder("beatwick-registry");
  ASSERT_TRUE(folder.made());
  auto options = device::testing::Session::headlessOptions();
  // Both sessions get this one folder, declared outside their blocks so that it outlives the
  // first. That makes the second session a restart of the same device.
  options.deviceHome = folder.string();
  {
    device::testing::Session first(options);
    readValue(kRing, L"InitVol", REGISTRY_E_NOT_FOUND);
    ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, kRing, L"InitVol", 0), S_OK);
    // Writing the name again must replace the 0, since the second session expects 1.
    ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, kRing, L"InitVol", 1), S_OK);
    // The largest DWORD shows that no bit is lost on the way through the text and back.
    ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, L"Other", L"Big", 0xFFFFFFFF), S_OK);
  }
  {
    device::testing::Session second(options);
    EXPECT_EQ(readValue(kRing, L"InitVol"), 1u);
    EXPECT_EQ(readValue(L"controlpanel\\soundcategories\\RING", L"initvol"), 1u)
        << "names ignore letter case";
    EXPECT_EQ(readValue(L"Other", L"Big"), 0xFFFFFFFFu);
    readValue(kRing, L"Missing", REGISTRY_E_NOT_FOUND);
  }
  EXPECT_NE(fileText(folder.string() + "/registry.txt")
                .find("HKEY_CURRENT_USER\tControlPanel\\SoundCategories\\Ring\tInitVol\t0x00000001\n"),
            std::string::npos);
}

TEST(SystemRegistry, FailedWriteLeavesTheOldFileWhole) {
  device::testing::Session session;
  ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, kRing, L"InitVol", 3), S_OK);
  std::string file = session.home() + "/registry.txt";
  std::string before = fileText(file);
  // No file may grow past a few bytes (root too): the new text cannot be written.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default a write past the size limit ends the process with SIGXFSZ. With the signal ignored
  // the write fails with an error instead, which is the case under test.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit tiny = old;
  // Just the soft limit is lowered; the hard limit stays, so the old value can be set again
  // without privileges. Eight bytes are less than one registry line.
  tiny.rlim_cur = 8;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  HRESULT result = RegistrySetDWORD(HKEY_CURRENT_USER, kRing, L"InitVol", 4);
  // The limit holds for the whole process, so it is lifted before the checks, whose own output may
  // go to a file.
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_LT(result, 0);
  EXPECT_EQ(fileText(file), before);
  EXPECT_EQ(readValue(kRing, L"InitVol"), 3u);
  for (const auto& entry : std::filesystem::directory_iterator(session.home()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos) << entry.path();
}

TEST(SystemRegistry, EveryLineIsKeptThroughAWriteAndCrLfLinesAreRead) {
  device::testing::Session session;
  std::string file = session.home() + "/registry.txt";
  // The unnamed stream closes at the end of the statement, so the text is on disk before the first
  // read.
  std::ofstream(file) << "# kept by hand\r\n"
                      << "HKEY_CURRENT_USER\tK\tCr\t0x7\r\n"
                      << "garbage line\n"
                      << "HKEY_CURRENT_USER\tK\tV\tnot-a-number\n"
                      << "HKEY_CURRENT_USER\tK\tGood\t0x2A";  // no line feed at the end
  EXPECT_EQ(readValue(L"K", L"Cr"), 7u);
  ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, L"K", L"Good", 43), S_OK);
  ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, L"K", L"Cr", 8), S_OK);
  ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, L"K", L"New", 1), S_OK);
  // Changed lines stay in place and keep their own line end: Cr becomes 0x00000008 with \r\n still
  // there. Good turns from 0x2A to 43, written 0x0000002B, and gains the missing line feed, so New
  // starts on a line of its own.
  EXPECT_EQ(fileText(file),
            "# kept by hand\r\n"
            "HKEY_CURRENT_USER\tK\tCr\t0x00000008\r\n"
            "garbage line\n"
            "HKEY_CURRENT_USER\tK\tV\tnot-a-number\n"
            "HKEY_CURRENT_USER\tK\tGood\t0x0000002B\n"
            "HKEY_CURRENT_USER\tK\tNew\t0x00000001\n");
}

TEST(SystemRegistry, AFileThatCannotBeReadIsNeitherReadNorReplaced) {
  device::testing::Session session;
  std::string file = session.home() + "/registry.txt";
  // Over the 1 MB a state file may hold, and sparse: no time is spent on it.
  { std::ofstream(file) << "HKEY_CURRENT_USER\tK\tV\t0x1\n"; }
  std::filesystem::resize_file(file, (1u << 20) + 1);
  // The valid first line is still there, so a reader that took part of the file would return 1.
  // E_FAIL also tells this case apart from a missing value.
  readValue(L"K", L"V", E_FAIL);
  EXPECT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, L"K", L"V", 2), E_FAIL);
  EXPECT_EQ(std::filesystem::file_size(file), (1u << 20) + 1);
}

TEST(SystemRegistry, DamagedLinesAndBadArgumentsAreRefused) {
  device::testing::Session session;
  std::ofstream(session.home() + "/registry.txt") << "garbage line\n"
                                                  << "HKEY_CURRENT_USER\tK\tV\tnot-a-number\n"
                                                  << "HKEY_CURRENT_USER\tK\tGood\t0x2A\n";
  readValue(L"K", L"V", REGISTRY_E_NOT_FOUND);
  EXPECT_EQ(readValue(L"K", L"Good"), 42u);

  // Tab and line feed separate the fields and lines of the file, so a name or key holding one
  // would be read back as something else.
  EXPECT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, L"K", L"tab\tname", 1), E_INVALIDARG);
  EXPECT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, L"line\nbreak", L"V", 1), E_INVALIDARG);
  EXPECT_EQ(RegistrySetDWORD(nullptr, L"K", L"V", 1), E_INVALIDARG);
  EXPECT_EQ(RegistryGetDWORD(HKEY_CURRENT_USER, L"K", L"Good", nullptr), E_INVALIDARG);
  EXPECT_EQ(readValue(L"K", L"Good"), 42u) << "refused calls change nothing";
}

TEST(SystemRegistry, TraceRecordsTheKeyAndValue) {
  device::testing::Session session;
  device::testing::startTrace();
  device::testing::clearTrace();
  RegistrySetDWORD(HKEY_CURRENT_USER, kRing, L"InitVol", 1);
  device::testing::failNext("RegistryGetDWORD", E_FAIL);
  DWORD data = 0;
  EXPECT_EQ(RegistryGetDWORD(HKEY_CURRENT_USER, kRing, L"InitVol", &data), E_FAIL);
  EXPECT_EQ(
      device::testing::traceCalls("Registry"),
      (std::vector<std::string>{
          R"(RegistrySetDWORD(HKEY_CURRENT_USER, "ControlPanel\\SoundCategories\\Ring", "InitVol", 1) -> 0x0)",
          R"(RegistryGetDWORD(HKEY_CURRENT_USER, "ControlPanel\\SoundCategories\\Ring", "InitVol") -> 0x80004005)"}));
}

}  // namespace
