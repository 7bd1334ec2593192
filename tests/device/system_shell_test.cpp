// ShellExecuteEx: a program is started directly and its parameters arrive
// as the arguments they spell, a document or an address goes to xdg-open
// whole, and nothing is interpreted by a shell.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <device/device.h>
#include <device/testing.h>

#include "support/wait_for.h"
#include "system/command_line.h"

namespace {

// Starts programs through ShellExecuteEx and compares the arguments that arrive with those
// expected. The SystemShell fixture names an output file in the session's home through
// ECHO_ARGS_FILE, run fills the record and makes the call, and awaitArguments waits for that file
// and parses it. One test copies the echo program under the name xdg-open to see what documents
// and addresses turn into, and the last calls splitCommandLine directly. wide converts character
// by character, which suits ASCII paths.
std::wstring wide(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}

// The arguments the echo program wrote, or nothing after the time-out.
std::vector<std::string> awaitArguments(const std::string& file) {
  test_support::waitFor([&] { return std::filesystem::exists(file); }, std::chrono::seconds(10),
                        std::chrono::milliseconds(5));
  std::vector<std::string> arguments;
  std::ifstream in(file, std::ios::binary);
  size_t length = 0;
  char colon = 0;
  // An entry is a length, a colon, that many bytes and a line end, such as 3:one. The length lets
  // an argument hold spaces or quotes, and an empty one is 0: alone. Reading stops when no further
  // length is found.
  while (in >> length && in.get(colon) && colon == ':') {
    std::string argument(length, '\0');
    in.read(argument.data(), std::streamsize(length));
    in.get();  // the line end
    arguments.push_back(argument);
  }
  return arguments;
}

class SystemShell : public ::testing::Test {
 protected:
  void SetUp() override {
    output_ = session_.home() + "/args.txt";
    setenv("ECHO_ARGS_FILE", output_.c_str(), 1);
  }
  BOOL run(const std::wstring& file, const std::wstring& parameters) {
    // Without this, awaitArguments would find the previous case's file at once and return its
    // arguments.
    std::filesystem::remove(output_);
    SHELLEXECUTEINFO info{};
    info.cbSize = 60;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_SHOW;
    return ShellExecuteEx(&info);
  }
  device::testing::Session session_;
  std::string output_;
  std::wstring program_ = wide(std::string(BEATWICK_BIN_DIR) + "/system_echo_args");
};

TEST_F(SystemShell, ParametersArriveAsTheArgumentsTheySpell) {
  struct Case {
    std::wstring parameters;
    std::vector<std::string> arguments;
  } cases[] = {
      {L"", {}},
      {L"one two", {"one", "two"}},
      {L"\"with space\" x", {"with space", "x"}},
      {L"a;b `uname` $(id) | > out &", {"a;b", "`uname`", "$(id)", "|", ">", "out", "&"}},
      {L"say \\\"hi\\\" 'single quoted'", {"say", "\"hi\"", "'single", "quoted'"}},
      {L"\"a \"\"b\"\" c\" C:\\dir\\ \"\"", {"a \"b\" c", "C:\\dir\\", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.parameters.begin(), c.parameters.end()));
    ASSERT_EQ(run(program_, c.parameters), TRUE);
    EXPECT_EQ(awaitArguments(output_), c.arguments);
  }
}

TEST_F(SystemShell, DocumentsAndAddressesGoToXdgOpenAsOneArgument) {
  // A stand-in xdg-open first on the search path, writing what it was given.
  const std::string bin = session_.home() + "/bin";
  std::filesystem::create_directories(bin);
  std::filesystem::copy_file(std::string(BEATWICK_BIN_DIR) + "/system_echo_args", bin + "/xdg-open");
  // Copied into a string because setenv may invalidate the pointer getenv returned.
  const std::string path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (bin + ":" + path).c_str(), 1);
  // A shell would split this name at the spaces and the semicolon and expand $HOME and the
  // backquotes; it must arrive as one unchanged argument.
  const std::string document = session_.home() + "/notes; rm -rf $HOME `id`.txt";
  std::ofstream(document) << "not a program";
  struct Case {
    std::string file;
    std::vector<std::string> arguments;
  } cases[] = {
      {document, {document}},
      {"https://example.org/?q=a;b&c=$(id)", {"https://example.org/?q=a;b&c=$(id)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(run(wide(c.file), L"ignored parameters"), TRUE);
    EXPECT_EQ(awaitArguments(output_), c.arguments);
  }
  // The environment belongs to the whole process, so later tests would inherit the changed path.
  // The loop uses EXPECT, which carries on after a failure and still gets here.
  setenv("PATH", path.c_str(), 1);
}

TEST_F(SystemShell, RefusesWhatItCannotStart) {
  EXPECT_EQ(run(wide(session_.home() + "/missing-program"), L""), FALSE);
  SHELLEXECUTEINFO info{};
  info.cbSize = 60;
  info.lpFile = program_.c_str();
  info.lpVerb = L"print";
  EXPECT_EQ(ShellExecuteEx(&info), FALSE) << "only the open verb";
  // Cleared so that the print verb cannot be the reason for the next refusal.
  info.lpVerb = nullptr;
  info.cbSize = 12;
  EXPECT_EQ(ShellExecuteEx(&info), FALSE) << "a record of another size";
  EXPECT_EQ(ShellExecuteEx(nullptr), FALSE);
  device::testing::failNext("ShellExecuteEx", FALSE);
  EXPECT_EQ(run(program_, L"x"), FALSE);
}

TEST_F(SystemShell, TraceRecordsTheRecord) {
  device::testing::startTrace();
  device::testing::clearTrace();
  run(program_, L"a b");
  // The result is not needed; the wait gives the started program time to write its file while the
  // session's home exists.
  awaitArguments(output_);
  std::string file(program_.begin(), program_.end());
  EXPECT_EQ(device::testing::traceCalls("ShellExecuteEx"),
            std::vector<std::string>{"ShellExecuteEx(cbSize=60, fMask=0x0, lpVerb=\"open\", lpFile=\"" +
                                     file + "\", lpParameters=\"a b\", nShow=5) -> TRUE"});
}

// Before a quote, each pair of backslashes gives one, and an odd one left over makes the quote
// literal. So two and a quote give one backslash and open a quoted part, while three and a quote
// give a backslash and a quote character.
TEST(SystemCommandLine, BackslashesCountOnlyBeforeAQuote) {
  using device::system::splitCommandLine;
  EXPECT_EQ(splitCommandLine(L"a\\\\b"), std::vector<std::wstring>{L"a\\\\b"});
  EXPECT_EQ(splitCommandLine(L"a\\\\\"b c\""), std::vector<std::wstring>{L"a\\b c"});
  EXPECT_EQ(splitCommandLine(L"a\\\\\\\"b"), std::vector<std::wstring>{L"a\\\"b"});
  EXPECT_EQ(splitCommandLine(L"  \t "), std::vector<std::wstring>{});
  EXPECT_EQ(splitCommandLine(L"\"unterminated quote"), std::vector<std::wstring>{L"unterminated quote"});
}

}  // namespace
