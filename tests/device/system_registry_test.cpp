// The device registry: values survive a restart of the device, a missing
// value is an error, names ignore letter case, and a write that fails
// leaves the old file whole.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <device/device.h>
#include <device/testing.h>
#include "support/temp_folder.h"

namespace {

constexpr const wchar_t* kRing = L"ControlPanel\\SoundCategories\\Ring";

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

DWORD readValue(LPCWSTR key, LPCWSTR name, HRESULT expected = S_OK) {
  DWORD data = 0xDEADBEEF;
  EXPECT_EQ(RegistryGetDWORD(HKEY_CURRENT_USER, key, name, &data), expected);
  return data;
}

TEST(SystemRegistry, ValuesSurviveARestartInAReadableFile) {
  test_support::TempFolder folder("beatwick-registry");
  ASSERT_TRUE(folder.made());
  auto options = device::testing::Session::headlessOptions();
  options.deviceHome = folder.string();
  {
    device::testing::Session first(options);
    readValue(kRing, L"InitVol", REGISTRY_E_NOT_FOUND);
    ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, kRing, L"InitVol", 0), S_OK);
    ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, kRing, L"InitVol", 1), S_OK);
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
  // The temporary file cannot be created: the write must fail as a whole.
  std::filesystem::create_directory(file + ".tmp." + std::to_string(getpid()));
  EXPECT_LT(RegistrySetDWORD(HKEY_CURRENT_USER, kRing, L"InitVol", 4), 0);
  EXPECT_EQ(fileText(file), before);
  EXPECT_EQ(readValue(kRing, L"InitVol"), 3u);
}

TEST(SystemRegistry, DamagedLinesAndBadArgumentsAreRefused) {
  device::testing::Session session;
  std::ofstream(session.home() + "/registry.txt") << "garbage line\n"
                                                  << "HKEY_CURRENT_USER\tK\tV\tnot-a-number\n"
                                                  << "HKEY_CURRENT_USER\tK\tGood\t0x2A\n";
  readValue(L"K", L"V", REGISTRY_E_NOT_FOUND);
  EXPECT_EQ(readValue(L"K", L"Good"), 42u);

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
