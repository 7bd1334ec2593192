// One copy per device home across real processes: a second start finds the
// running window and raises it; a dead copy's listing is ignored and removed;
// a copy that is slow to show its window is waited for as long as it lives.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "device/core_fixture.h"
#include "device/core_process.h"
#include "support/temp_folder.h"
#include "support/text_file.h"
#include "support/wait_for.h"

namespace {

namespace fs = std::filesystem;

using test_support::readFile;

// Waits until `path` holds `needle`, at most `timeoutMs`.
bool waitForText(const std::string& path, const std::string& needle, int timeoutMs = 10000) {
  return test_support::waitFor([&] { return readFile(path).find(needle) != std::string::npos; },
                               std::chrono::milliseconds(timeoutMs));
}

class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.made());
    root = folder.string();
    home = root + "/home";
  }
  // A copy on the real clock, so it keeps running until it is ended.
  std::vector<std::string> copy(const std::string& deviceHome, const std::string& trace = {}) {
    std::vector<std::string> argv{coretest::probe(), "--headless", "--clock",       "real",
                                  "--until",         "60000",      "--device-home", deviceHome};
    if (!trace.empty()) argv.insert(argv.end(), {"--trace", trace});
    return argv;
  }
  test_support::TempFolder folder{"beatwick-core"};
  std::string root, home;
};

TEST_F(SingleInstance, ASecondCopyRaisesTheRunningWindowAndEndsWithZero) {
  // Also under a home too long for a socket address.
  for (const std::string& deviceHome : {home, root + "/" + std::string(120, 'h')}) {
    std::string trace = root + "/first.txt";
    coretest::Child first(copy(deviceHome, trace));
    ASSERT_TRUE(first.waitForLine("ready 0 0 0")) << first.output();

    coretest::Child second(copy(deviceHome));
    EXPECT_EQ(second.wait(), 0);
    EXPECT_TRUE(second.waitForLine("found 0 0 0")) << second.output();
    EXPECT_EQ(second.output().find("create"), std::string::npos);
    EXPECT_TRUE(waitForText(trace, "RaiseRequest(0x10, pid=" + std::to_string(second.pid()) + ") -> TRUE"))
        << readFile(trace);
    first.terminate();  // a polite end removes the listing
    EXPECT_EQ(first.wait(), 0);
    EXPECT_TRUE(fs::is_empty(deviceHome + "/windows"));
  }
}

TEST_F(SingleInstance, SeparateDeviceHomesNeverSeeEachOther) {
  coretest::Child first(copy(home));
  ASSERT_TRUE(first.waitForLine("ready 0 0 0")) << first.output();
  coretest::Child elsewhere(copy(root + "/other-home"));
  EXPECT_TRUE(elsewhere.waitForLine("ready 0 0 0")) << elsewhere.output();
}

TEST_F(SingleInstance, ADeadCopysListingIsIgnoredAndRemoved) {
  pid_t deadPid = 0;
  {
    coretest::Child first(copy(home));
    ASSERT_TRUE(first.waitForLine("ready 0 0 0")) << first.output();
    deadPid = first.pid();
    kill(deadPid, SIGKILL);  // no chance to clean up
    first.wait();
  }
  std::string listing = home + "/windows/" + std::to_string(deadPid) + ".window";
  ASSERT_TRUE(fs::exists(listing));

  coretest::Child next(copy(home));
  EXPECT_TRUE(next.waitForLine("ready 0 0 0")) << next.output();
  EXPECT_EQ(next.output().find("found"), std::string::npos);
  EXPECT_FALSE(fs::exists(listing));
  EXPECT_FALSE(fs::exists(home + "/windows/" + std::to_string(deadPid) + ".sock"));
}

// A process holding the home's window lock as a copy does while it starts,
// until it is killed.
class StartingCopy {
 public:
  explicit StartingCopy(const std::string& deviceHome) {
    fs::create_directories(deviceHome);
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      int fd = open((deviceHome + "/windows.lock").c_str(), O_RDWR | O_CREAT, 0644);
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      if (fd < 0 || fcntl(fd, F_SETLKW, &lock) != 0) _exit(1);
      [[maybe_unused]] ssize_t n = write(ready[1], "x", 1);
      for (;;) pause();
    }
    close(ready[1]);
    char byte = 0;
    locked_ = pid_ > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
  }
  ~StartingCopy() { end(); }
  bool locked() const { return locked_; }
  pid_t pid() const { return pid_; }
  void end() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
  bool locked_ = false;
};

TEST_F(SingleInstance, ACopyWaitsForOneThatIsSlowToShowItsWindowForAsLongAsItLives) {
  StartingCopy starting(home);
  ASSERT_TRUE(starting.locked());
  coretest::Child waiting(copy(home));
  // Past the ten seconds after which the wait is told, and a little more.
  const std::string told = "device: another copy (process " + std::to_string(starting.pid()) + ") in " +
                           home + " is starting and has not shown its window; waiting for it";
  EXPECT_TRUE(waiting.waitForLine(told, 20000)) << waiting.output();
  EXPECT_FALSE(waiting.waitForLine("ready 0 0 0", 1500)) << "started beside a live copy";
  EXPECT_EQ(waiting.output().find("create"), std::string::npos);

  starting.end();  // it ends without a window: the waiting copy is the one that runs
  EXPECT_TRUE(waiting.waitForLine("ready 0 0 0")) << waiting.output();
  EXPECT_EQ(waiting.output().find("found"), std::string::npos);
}

}  // namespace
