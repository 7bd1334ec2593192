// Wide-path files, the bounded formatter and the module file name.
#include <cwchar>

#include "core/trace.h"
#include "core/utf8.h"
#include "device/core_fixture.h"

namespace {

using coretest::DeviceTest;

// Checks the wide printf-style formatter against exact strings and counts, then opens files by
// device path, asks for the program's own path and loads an icon. The formatter tests work on
// local buffers alone. The Files tests run on a headless device that SetUp starts, because device
// paths lead into that session's home, and TearDown in DeviceTest ends it. Where a result depends
// on the program's location, setProgramFile has to run before the call under test.
TEST(Format, FollowsThePlatformsConversions) {
  wchar_t b[64];
  // b is captured by reference and wsprintfW runs while the arguments are evaluated, so the body
  // already sees the new text. The count leaves out the terminator, as wcslen does.
  auto check = [&](int n, const wchar_t* expected) {
    EXPECT_EQ(std::wstring(b), expected);
    EXPECT_EQ(n, static_cast<int>(std::wcslen(expected)));
  };
  check(wsprintfW(b, L"%s\\log.txt", L"/opt/game/"), L"/opt/game/\\log.txt");
  check(wsprintfW(b, L"%s\\tracks\\%s", L"d/", L"track1.aac"), L"d/\\tracks\\track1.aac");
  check(wsprintfW(b, L"Error in Track File: wrong note order on tick %d", -42),
        L"Error in Track File: wrong note order on tick -42");
  // Width counts the sign: %05d of -3 gives -0003, five places in all.
  check(wsprintfW(b, L"[%5d|%-4d|%05d|%x|%X|%#x|%u]", 42, 7, -3, 255u, 255u, 16u, 4294967295u),
        L"[   42|7   |-0003|ff|FF|0x10|4294967295]");
  check(wsprintfW(b, L"%hs %S %c %ls %.3s %%", "narrow", "also", L'\u00e9', L"wide", L"truncate"),
        L"narrow also \u00e9 wide tru %");
  check(wsprintfW(b, L"%d %ld %lld", INT32_MIN, static_cast<LONG>(-1), static_cast<long long>(INT64_MIN)),
        L"-2147483648 -1 -9223372036854775808");
  // A null string prints as (null), an unknown conversion is copied as it stands, and a lone % at
  // the end vanishes.
  check(wsprintfW(b, L"%s|%q|%", static_cast<const wchar_t*>(nullptr)), L"(null)|%q|");
}

// l names the platform's LONG and DWORD, 32 bits: a negative LONG stays
// negative and a DWORD's top bit is no sign.
TEST(Format, LongConversionsReadThirtyTwoBits) {
  struct Case {
    const wchar_t* format;
    LONG signedValue;
    DWORD unsignedValue;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"%ld %lu", -5, 5, L"-5 5"},
      {L"%li %lu", INT32_MIN, 0xFFFFFFFFu, L"-2147483648 4294967295"},
      {L"%+ld %lx", 7, 0xDEADBEEFu, L"+7 deadbeef"},
      {L"%05ld %#lX", -42, 0x80000000u, L"-0042 0X80000000"},
  };
  for (const Case& c : cases) {
    wchar_t b[64];
    wsprintfW(b, c.format, c.signedValue, c.unsignedValue);
    EXPECT_EQ(std::wstring(b), c.expected) << "format " << device::utf8(c.format);
  }
}

TEST(Format, NeverWritesPastTheBuffer) {
  wchar_t b[12];
  std::wmemset(b, L'#', 12);
  // The size includes the terminator, so 8 leaves room for 7 of the 13 characters. The result is
  // the count written, not the count wanted.
  int n = wnsprintfW(b, 8, L"%s-%s", L"abcdef", L"ghijkl");
  EXPECT_EQ(n, 7);
  EXPECT_EQ(std::wstring(b), L"abcdef-");
  EXPECT_EQ(b[8], L'#');  // untouched past the given size

  wchar_t small[6];
  // No size is passed: the array's own 6 places set the limit. Padding fills the 5 usable ones
  // before the digit is reached.
  EXPECT_EQ(wsprintfW(small, L"%100000d", 1), 5);  // width larger than the buffer
  EXPECT_EQ(std::wstring(small), L"     ");
  // A negative * width means left-justify by its magnitude, and the smallest int has no positive
  // counterpart to negate to.
  EXPECT_EQ(wsprintfW(small, L"%*s", -2147483647 - 1, L"x"), 5);
  EXPECT_EQ(wnsprintfW(b, 1, L"abc"), 0);
  EXPECT_EQ(b[0], L'\0');
  EXPECT_EQ(wnsprintfW(b, 0, L"abc"), 0);
  EXPECT_EQ(wnsprintfW(nullptr, 5, L"abc"), 0);
}

class Files : public DeviceTest {
 protected:
  void SetUp() override { startDevice(); }
};

TEST_F(Files, WidePathsWithBackslashesOpenAndWideStreamsWriteUtf8) {
  // The device's \Notes is storage/Notes in the session's home; the folder is made on the host
  // before the file is opened for writing.
  std::filesystem::create_directories(session_->home() + "/storage/Notes");
  const std::wstring path = L"\\Notes\\\\caf\u00e9.txt";  // a doubled separator, as the game builds them
  FILE* out = _wfopen(path.c_str(), L"w");
  ASSERT_NE(out, nullptr);
  std::fwprintf(out, L"%ls", L"Initialization\n\u00e9");
  std::fclose(out);
  // Read back as raw bytes, so the encoding itself is compared.
  std::ifstream in(session_->home() + "/storage/Notes/caf\xC3\xA9.txt", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "Initialization\n\xC3\xA9");

  FILE* back = _wfopen(path.c_str(), L"rt");
  ASSERT_NE(back, nullptr);
  wchar_t line[32];
  ASSERT_NE(std::fgetws(line, 32, back), nullptr);
  EXPECT_EQ(std::wstring(line), L"Initialization\n");
  std::fclose(back);
  EXPECT_EQ(_wfopen(L"\\Notes\\missing.txt", L"r"), nullptr);
  EXPECT_EQ(_wfopen(path.c_str(), L"w; rm -rf"), nullptr);  // modes are checked
}

TEST_F(Files, ModuleFileNameIsTheProgramsDevicePathAndCutsToTheBuffer) {
  wchar_t path[MAX_PATH];
  EXPECT_EQ(GetModuleFileNameW(nullptr, path, MAX_PATH), 40u);
  EXPECT_EQ(std::wstring(path), L"\\Program Files\\core_tests\\core_tests.exe");
  // A host path of any length stays out of the device's.
  device::testing::setProgramFile("/" + std::string(300, 'h') + "/Game.exe");
  EXPECT_EQ(GetModuleFileNameW(nullptr, path, MAX_PATH), 28u);
  EXPECT_EQ(std::wstring(path), L"\\Program Files\\Game\\Game.exe");

  wchar_t tiny[8];
  // A result equal to the buffer size marks a cut name: 7 characters and the terminator fill all 8
  // places.
  EXPECT_EQ(GetModuleFileNameW(nullptr, tiny, 8), 8u);
  EXPECT_EQ(std::wstring(tiny), L"\\Progra");
}

TEST_F(Files, IconResourceComesFromBesideTheProgram) {
  std::filesystem::create_directories(scratch_ + "/bin/resources");
  coretest::writeFile(scratch_ + "/bin/resources", "101.png", "not checked until the window shows it");
  device::testing::setProgramFile(scratch_ + "/bin/beatwick");
  // Started just before the load, so the trace compared below holds that one call.
  device::testing::startTrace();
  EXPECT_NE(LoadIconW(nullptr, MAKEINTRESOURCEW(101)), nullptr);
  EXPECT_EQ(device::testing::traceCalls("LoadIconW("),
            (std::vector<std::string>{"LoadIconW(101) -> icon(101)"}));
  // A bare 101 and the macro's form name the same icon, and loading it again gives an equal
  // handle.
  EXPECT_EQ(LoadIconW(nullptr, 101), LoadIconW(nullptr, MAKEINTRESOURCEW(101)));
  EXPECT_EQ(LoadIconW(nullptr, 102), nullptr);
}

}  // namespace
