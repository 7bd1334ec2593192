// The logger's file, the "Notification" boxes, the program's folder and
// starting programs through the shell, on a headless device.
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <device/testing.h>
#include <device/window.h>
#include <gtest/gtest.h>
#include <kelvara.h>

namespace {

namespace fs = std::filesystem;
using device::testing::traceCalls;

// Reads in binary so that comparisons see the bytes as stored. A file that cannot be opened gives
// an empty string, the same as an empty file, so tests that must tell them apart check for
// existence first.
std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// `folder` is the device folder \logs, seen from the host in the device's storage.
class DiagnosticsTest : public ::testing::Test {
 protected:
  // The session is a member, so it is already running here and its home is known. The folder has
  // to be made because the logger does not create missing folders.
  void SetUp() override {
    folder = fs::path(session.home()) / "storage" / "logs";
    fs::create_directories(folder);
  }
  // The device path of a host file in storage.
  std::wstring wide(const fs::path& path) {
    // Works on the path's text alone, so the file need not exist. Host separators stay as they
    // are: storage/logs/log.txt becomes \logs/log.txt.
    return L"\\" + path.lexically_relative(fs::path(session.home()) / "storage").wstring();
  }

  device::testing::Session session;
  fs::path folder;
};

TEST_F(DiagnosticsTest, LoggerEmptiesTheFileAndWritesTextsAsGiven) {
  const fs::path file = folder / "log.txt";
  std::ofstream(file) << "an older run's log, longer than the new one";
  // The game's pattern: the folder with its separator, then "\log.txt".
  const std::wstring path = wide(folder) + L"/\\log.txt";
  // Tracing has to start before the constructor runs, since that is where the file is opened.
  device::testing::startTrace();
  Logger* logger = new Logger(path.c_str());
  // The trace doubles each backslash and the literal here doubles them again, so four in the
  // source stand for one in the path. Mode "w" is what empties the old log.
  EXPECT_EQ(traceCalls("_wfopen("),
            std::vector<std::string>{"_wfopen(\"\\\\logs/\\\\log.txt\", \"w\") -> FILE"});
  EXPECT_EQ(readFile(file), "");
  logger->log(L"Initialization\n");
  logger->log(nullptr);  // no text, nothing written
  logger->log(L"Exiting...");
  delete logger;
  // The logger adds no line ends of its own; the second text ends the file without one.
  EXPECT_EQ(readFile(file), "Initialization\nExiting...");
}

TEST_F(DiagnosticsTest, LoggerWritesNumbersInDecimal) {
  const fs::path file = folder / "numbers.txt";
  {
    // The inner scope destroys the logger, and so closes the file, before it is read.
    Logger logger(wide(file).c_str());
    for (int number : {-42, 0, 7, INT_MIN, INT_MAX}) {
      logger.log(number);
      logger.log(L" ");
    }
  }
  EXPECT_EQ(readFile(file), "-42 0 7 -2147483648 2147483647 ");
}

TEST_F(DiagnosticsTest, LoggerFlushesNothingUntilItIsClosed) {
  const fs::path file = folder / "log.txt";
  Logger* logger = new Logger(wide(file).c_str());
  logger->log(L"leftchord\n");
  logger->log(7);
  // The eleven characters still sit in the stream's buffer, so a program that dies before closing
  // the logger can lose its last texts. The file itself exists by now, or file_size would throw.
  EXPECT_EQ(fs::file_size(file), 0u);
  delete logger;
  EXPECT_EQ(readFile(file), "leftchord\n7");
}

TEST_F(DiagnosticsTest, LoggerOnAFileThatCannotBeOpenedDoesNothing) {
  const std::wstring path = wide(folder / "missing" / "log.txt");
  // A failed open still leaves a usable object: both forms of log and the destructor at the end of
  // the test must cope with having no file.
  Logger logger(path.c_str());
  logger.log(L"Initialization\n");
  logger.log(-1);
  EXPECT_FALSE(fs::exists(folder / "missing"));
}

TEST_F(DiagnosticsTest, DisplayShowsEachFormInANotificationBox) {
  // Lambdas that capture nothing convert to plain function pointers, so one table can hold calls
  // to different overloads, each chosen by its argument's type. The literal 0 must pick the int
  // form, not a null text.
  struct Case {
    void (*show)();
    const char* text;
  } cases[] = {
      {[] { Display(L"Error in chart"); }, "Error in chart"},
      {[] { Display(0); }, "0"},
      {[] { Display(-42); }, "-42"},
      {[] { Display(INT_MIN); }, "-2147483648"},
      {[] { Display(L'A'); }, "A"},
      {[] { Display(2.5); }, "2.500000"},
      {[] { Display(-0.5); }, "-0.500000"},
      // "%f" texts longer than 19 characters are cut, never overflowing.
      {[] { Display(1e12); }, "1000000000000.00000"},
      {[] { Display(-1e300); }, "-100000000000000005"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    device::testing::startTrace();
    // Drops the earlier rows' boxes, so that the count below is this row's alone.
    device::testing::clearTrace();
    ::testing::internal::CaptureStderr();
    c.show();
    const std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown, std::string("Notification: ") + c.text + "\n");
    const auto calls = traceCalls("MessageBoxW(");
    ASSERT_EQ(calls.size(), 1u);
    // Searching with the quotes included makes the text match as a whole argument: "0" must not be
    // found inside a longer number.
    EXPECT_NE(calls[0].find(std::string("\"") + c.text + "\""), std::string::npos) << calls[0];
    EXPECT_NE(calls[0].find("\"Notification\""), std::string::npos) << calls[0];
  }
}

// Everything after the last separator is cut, whichever of the two kinds it is. With no separator
// at all the first character is still kept, so "Game.exe" gives "G".
TEST_F(DiagnosticsTest, GetAppDirKeepsTheFolderWithItsLastSeparator) {
  struct Case {
    const wchar_t* program;
    const wchar_t* folder;
  } cases[] = {
      {L"\\Game.exe", L"\\"},
      {L"\\Storage Card\\Apps\\Game.exe", L"\\Storage Card\\Apps\\"},
      {L"\\Program Files/Game\\bin/Game.exe", L"\\Program Files/Game\\bin/"},
      {L"/opt/beatwick\\Game.exe", L"/opt/beatwick\\"},
      {L"Game.exe", L"G"},
  };
  for (const Case& c : cases) {
    device::testing::setModuleFileName(c.program);
    wchar_t dir[MAX_PATH];
    // The filling shows that getAppDir writes its own terminator; without one the comparison would
    // run on into the x's.
    wmemset(dir, L'x', MAX_PATH);
    getAppDir(dir);
    EXPECT_STREQ(dir, c.folder);
  }
}

TEST_F(DiagnosticsTest, GetAppDirOfTheRealProgramIsItsDeviceFolder) {
  device::testing::setModuleFileName(L"");
  wchar_t dir[MAX_PATH];
  getAppDir(dir);
  // On Linux this link names the running executable, so the expected folder follows the test
  // binary's own name.
  const std::wstring name = fs::read_symlink("/proc/self/exe").filename().wstring();
  EXPECT_EQ(std::wstring(dir), L"\\Program Files\\" + name + L"\\");
}

TEST_F(DiagnosticsTest, GetAppDirStaysInsideItsBuffer) {
  // A program path longer than the buffer, with separators everywhere.
  std::wstring longPath;
  while (longPath.size() < 400) longPath += L"\\ab";
  device::testing::setModuleFileName(longPath);
  // The two extra characters are guards: the buffer proper ends at MAX_PATH, and an x overwritten
  // beyond it betrays an overrun.
  wchar_t dir[MAX_PATH + 2];
  wmemset(dir, L'x', MAX_PATH + 2);
  getAppDir(dir);
  EXPECT_EQ(dir[MAX_PATH], L'x');
  EXPECT_EQ(dir[MAX_PATH + 1], L'x');
  const std::wstring folder(dir);
  ASSERT_LT(folder.size(), static_cast<size_t>(MAX_PATH));
  EXPECT_EQ(folder.back(), L'\\');

  // When the module name cannot be had, the folder must come out empty. The buffer is refilled
  // first so that the earlier result cannot pass for the new one.
  device::testing::failNext("GetModuleFileNameW", 0);
  wmemset(dir, L'x', MAX_PATH + 2);
  getAppDir(dir);
  EXPECT_STREQ(dir, L"");
}

class RunTest : public DiagnosticsTest {
 protected:
  void SetUp() override {
    // The base version must run first, because it sets the `folder` that the output path is built
    // from.
    DiagnosticsTest::SetUp();
    output = folder / "args.txt";
    // The started program inherits this variable; without it the argument printer quits before
    // writing anything.
    setenv("PRINT_ARGS_OUT", output.c_str(), 1);
  }
  // The started program runs on its own; wait for its complete output.
  bool waitForOutput() {
    // Waits up to about ten seconds. Existence is enough, because the printer writes to a ".part"
    // file and renames it only after closing it.
    for (int i = 0; i < 1000 && !fs::exists(output); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(output);
  }
  const std::wstring program = fs::path(BEATWICK_BIN_DIR "/kelvara_print_args").wstring();
  fs::path output;
};

TEST_F(RunTest, ProgramStartsWithItsParametersUnchanged) {
  device::testing::startTrace();
  // Quotes group words, so "two three" arrives as one argument, and escaped quotes arrive as
  // characters. The semicolon, $HOME and the backticks come through as typed, which they would not
  // if a Unix shell read the line.
  EXPECT_TRUE(run(program.c_str(), L"one \"two three\" semi;colon $HOME `id` \\\"quoted\\\""));
  ASSERT_TRUE(waitForOutput());
  EXPECT_EQ(readFile(output), "one\ntwo three\nsemi;colon\n$HOME\n`id`\n\"quoted\"\n");
  const auto calls = traceCalls("ShellExecuteEx(");
  ASSERT_EQ(calls.size(), 1u);
  const std::string record =
      "ShellExecuteEx(cbSize=60, fMask=0x0, lpVerb=\"open\", lpFile=\"" + fs::path(program).string() + "\", ";
  EXPECT_EQ(calls[0].find(record), 0u) << calls[0];
  EXPECT_NE(calls[0].find(", nShow=5) -> TRUE"), std::string::npos) << calls[0];
}

TEST_F(RunTest, EmptyParametersStartTheProgramWithoutArguments) {
  EXPECT_TRUE(run(program.c_str(), L""));
  ASSERT_TRUE(waitForOutput());
  EXPECT_EQ(readFile(output), "");
}

TEST_F(RunTest, DocumentOpensWithTheDesktopOpener) {
  // The desktop's opener stands in as the argument printer, found on PATH.
  const fs::path opener = folder / "bin";
  fs::create_directories(opener);
  fs::create_symlink(fs::path(program), opener / "xdg-open");
  // The new folder goes in front, so the link is found before any real opener on the machine.
  const std::string path = opener.string() + ":" + std::getenv("PATH");
  setenv("PATH", path.c_str(), 1);
  std::ofstream(folder / "notes.txt") << "a document";
  EXPECT_TRUE(run((wide(folder) + L"\\notes.txt").c_str(), L""));
  ASSERT_TRUE(waitForOutput());
  // The opener receives the host's path, so the device path \logs\notes.txt has been translated on
  // the way.
  EXPECT_EQ(readFile(output), (folder / "notes.txt").string() + "\n");
}

TEST_F(RunTest, FalseWhenTheShellCannotStartIt) {
  EXPECT_FALSE(run(wide(folder / "no-such-program").c_str(), L""));
  device::testing::failNext("ShellExecuteEx", FALSE);
  EXPECT_FALSE(run(program.c_str(), L"x"));
  // Gives a program started by mistake some time to leave its output, which the next check would
  // then find.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(fs::exists(output));
}

}  // namespace
