// The device's file system: device paths split and compared, and the layers
// behind them (storage over mounts over the program's folder), through the
// calls that open files.
#include <cerrno>
#include <cwchar>

#include "core/trace.h"
#include "core/utf8.h"
#include "device/core_fixture.h"
#include "files/device_path.h"
#include "files/file_layers.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using coretest::DeviceTest;

TEST(DevicePath, SplitsOnBothSeparatorsAndNeverClimbsAboveTheRoot) {
  using device::files::Names;
  struct Case {
    const wchar_t* path;
    std::optional<Names> names;
  } cases[] = {
      {L"\\Program Files\\Game\\\\log.txt", Names{L"Program Files", L"Game", L"log.txt"}},
      {L"/a\\b//./c/", Names{L"a", L"b", L"c"}},
      {L"tracks\\track1.txt", Names{L"tracks", L"track1.txt"}},
      {L"\\a\\..\\b\\..\\..", std::nullopt},
      {L"\\a\\b\\..\\..\\c", Names{L"c"}},
      {L"\\..\\etc\\passwd", std::nullopt},
      {L"..", std::nullopt},
      {L"\\...\\x", Names{L"...", L"x"}},
      {L"", Names{}},
  };
  for (const Case& c : cases) EXPECT_EQ(device::files::splitPath(c.path), c.names) << device::utf8(c.path);
  EXPECT_TRUE(device::files::sameName(L"Track1.TXT", L"track1.txt"));
  EXPECT_FALSE(device::files::sameName(L"track1.txt", L"track1.tx"));
}

// A device with its storage in the home, no host folder mounted, and the
// program file bin/Game in the scratch folder.
class Layers : public DeviceTest {
 protected:
  void SetUp() override {
    device::Options options = device::testing::Session::headlessOptions();
    options.mounts.clear();
    makeScratch();
    for (const Mount& m : mounts) {
      fs::create_directories(scratch_ + "/" + m.host);
      options.mounts.push_back(device::Mount{m.device, scratch_ + "/" + m.host, m.inProgram});
    }
    startDevice(options);
    program_ = scratch_ + "/bin";
    fs::create_directories(program_);
    device::testing::setProgramFile(program_ + "/Game");
  }

  struct Mount {
    std::string device, host;
    bool inProgram;
  };
  std::vector<Mount> mounts = {{"\\Program Files\\Game", "lower", false},
                               {"\\Program Files\\Game", "upper", false},
                               {"tracks", "mine", true}};

  std::string storage(const std::string& file) const { return session_->home() + "/storage/" + file; }
  static void put(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string read(const wchar_t* path) {
    FILE* f = _wfopen(path, L"r");
    if (!f) return "(none)";
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    std::fclose(f);
    return text;
  }
  // Opens `path` with `mode` and writes `text`; false when it did not open.
  static bool write(const wchar_t* path, const wchar_t* mode, const char* text) {
    FILE* f = _wfopen(path, mode);
    if (!f) return false;
    std::fputs(text, f);
    return std::fclose(f) == 0;
  }
  static std::string hostText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  std::string program_;
};

TEST_F(Layers, TheFirstLayerThatHoldsAFileWins) {
  // Where each file is: storage, the later mount, the earlier mount, the program's folder.
  put(storage("Program Files/Game/a.txt"), "storage");
  put(scratch_ + "/upper/a.txt", "upper");
  put(scratch_ + "/upper/b.txt", "upper");
  put(scratch_ + "/lower/b.txt", "lower");
  put(scratch_ + "/lower/c.txt", "lower");
  put(program_ + "/c.txt", "program");
  put(program_ + "/d.txt", "program");
  put(program_ + "/tracks/intro.aac", "program");
  put(program_ + "/tracks/track1.txt", "program");
  put(scratch_ + "/mine/track1.txt", "mine");
  struct Case {
    const wchar_t* path;
    const char* text;
  } cases[] = {
      {L"\\Program Files\\Game\\a.txt", "storage"},
      {L"\\Program Files\\Game\\b.txt", "upper"},
      {L"\\Program Files\\Game\\c.txt", "lower"},
      {L"\\Program Files\\Game\\d.txt", "program"},
      {L"\\Program Files\\Game\\\\tracks\\track1.txt", "mine"},
      {L"\\Program Files\\Game\\\\tracks\\intro.aac", "program"},  // what the tracks mount lacks
      {L"\\Program Files\\Game\\e.txt", "(none)"},
      {L"\\Program Files\\Other\\d.txt", "(none)"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.path), c.text) << device::utf8(c.path);
}

TEST_F(Layers, NamesCompareWithoutCaseInEveryLayer) {
  put(program_ + "/Tracks/Track1.TXT", "program");
  EXPECT_EQ(read(L"\\PROGRAM FILES\\game\\tracks\\track1.txt"), "program");
  ASSERT_TRUE(write(L"\\program files\\GAME\\Log.Txt", L"w", "written"));
  EXPECT_EQ(read(L"\\Program Files\\Game\\LOG.TXT"), "written");
  // Written again under another spelling, it is the same file.
  ASSERT_TRUE(write(L"\\Program Files\\Game\\log.txt", L"a", " twice"));
  EXPECT_EQ(hostText(storage("program files/GAME/Log.Txt")), "written twice");
  EXPECT_FALSE(fs::exists(storage("Program Files")));
}

TEST_F(Layers, WritesLandInStorageAndCopyUpWhatTheyKeep) {
  put(program_ + "/w.txt", "program");
  put(program_ + "/a.txt", "program");
  put(program_ + "/u.txt", "program");
  struct Case {
    const char* name;
    const wchar_t* mode;
    const char* write;
    const char* result;
  } cases[] = {
      {"w.txt", L"w", "new", "new"},             // made new in storage
      {"a.txt", L"a", "+more", "program+more"},  // copied up, then appended to
      {"u.txt", L"r+", "PRO", "PROgram"},        // copied up, then updated in place
      {"n.txt", L"wb", "fresh", "fresh"},        // a new file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = L"\\Program Files\\Game\\" + device::wide(c.name);
    ASSERT_TRUE(write(path.c_str(), c.mode, c.write));
    EXPECT_EQ(read(path.c_str()), c.result);
    EXPECT_EQ(hostText(storage(std::string("Program Files/Game/") + c.name)), c.result);
    if (fs::exists(program_ + "/" + c.name)) {
      EXPECT_EQ(hostText(program_ + "/" + c.name), "program");
    }
  }
  // An exclusive create sees the file of a lower layer.
  put(program_ + "/d.txt", "program");
  errno = 0;
  EXPECT_EQ(_wfopen(L"\\Program Files\\Game\\d.txt", L"wx"), nullptr);
  EXPECT_EQ(errno, EEXIST);
  // A file is made only in a folder that some layer shows.
  EXPECT_EQ(_wfopen(L"\\Program Files\\Game\\missing\\log.txt", L"w"), nullptr);
  EXPECT_FALSE(fs::exists(storage("Program Files/Game/missing")));
  // A mount is read-only: writing below it lands in storage too.
  ASSERT_TRUE(write(L"\\Program Files\\Game\\tracks\\track1.txt", L"w", ""));
  EXPECT_TRUE(fs::exists(storage("Program Files/Game/tracks/track1.txt")));
  EXPECT_FALSE(fs::exists(scratch_ + "/mine/track1.txt"));
}

TEST_F(Layers, PathsClimbingAboveTheRootAreRefused) {
  put(scratch_ + "/secret.txt", "host");
  put(program_ + "/x.txt", "program");
  // Each would reach the scratch folder above the program's folder on the host.
  for (const wchar_t* path : {L"\\Program Files\\Game\\..\\..\\..\\secret.txt", L"\\..\\secret.txt",
                              L"..\\Program Files\\Game\\x.txt"}) {
    for (const wchar_t* mode : {L"r", L"w", L"a"}) {
      errno = 0;
      EXPECT_EQ(_wfopen(path, mode), nullptr) << device::utf8(path);
      EXPECT_EQ(errno, EACCES);
    }
  }
  EXPECT_FALSE(fs::exists(session_->home() + "/secret.txt"));
  // Climbing that stays inside the device is only a longer way to a name.
  EXPECT_EQ(read(L"\\Program Files\\Game\\tracks\\..\\x.txt"), "program");
  EXPECT_EQ(read(L"\\Program Files\\Other\\..\\Game\\x.txt"), "program");
}

TEST_F(Layers, LongHostPathsStayOutOfTheDevicesPaths) {
  // A program folder of 300 characters and more, whatever the host allows in one name.
  std::string deep = scratch_;
  while (deep.size() < 300) deep += "/" + std::string(60, 'd');
  ASSERT_GE(deep.size(), 300u);
  put(deep + "/graphics/startmenu.jpg", "deep");
  device::testing::setProgramFile(deep + "/beatwick");
  wchar_t module[MAX_PATH];
  EXPECT_EQ(GetModuleFileNameW(nullptr, module, MAX_PATH), 36u);
  EXPECT_STREQ(module, L"\\Program Files\\beatwick\\beatwick.exe");
  EXPECT_EQ(read(L"\\Program Files\\beatwick\\\\graphics\\startmenu.jpg"), "deep");
  ASSERT_TRUE(write(L"\\Program Files\\beatwick\\\\log.txt", L"w", "log"));
  EXPECT_TRUE(fs::exists(storage("Program Files/beatwick/log.txt")));
  EXPECT_FALSE(fs::exists(deep + "/log.txt"));
}

TEST(ProgramData, BesideTheProgramInABuildAndInShareWhenInstalled) {
  test_support::TempFolder folder("beatwick-layers");
  ASSERT_TRUE(folder.made());
  const std::string root = folder.string();
  fs::create_directories(root + "/build/bin");
  fs::create_directories(root + "/usr/bin");
  fs::create_directories(root + "/usr/share/beatwick");
  EXPECT_EQ(device::files::programDataFolder(root + "/build/bin/beatwick"), root + "/build/bin");
  EXPECT_EQ(fs::path(device::files::programDataFolder(root + "/usr/bin/beatwick")).lexically_normal(),
            fs::path(root + "/usr/share/beatwick"));
}

}  // namespace
