// One game per device home: of twenty copies of the real program started at
// once, exactly one plays and the others raise it and end; a device home
// that cannot be written stops the start with one line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/temp_folder.h"
#include "support/text_file.h"
#include "support/wait_for.h"

// Starts real copies of the program and judges them by exit status, trace and standard error. The
// Instance fixture supplies a temporary folder and the command line of a copy, and spawn starts it
// and returns its id. An ended process can be reaped just once, so each id is collected either by
// waitUntil or by a test's own waitpid. One test races many copies for a single home, the other
// gives a copy a home it cannot write.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using test_support::readFile;

// The search moves on by one character after a match, so overlapping matches count too.
size_t count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// args is taken by value because argv needs writable pointers into strings that live until the
// spawn. Standard error goes to the file, standard output stays that of the test, and a failed
// start gives -1.
pid_t spawn(std::vector<std::string> args, const fs::path& errors) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The exit status, or -1 when the process did not end by `deadline`.
int waitUntil(pid_t pid, Clock::time_point deadline) {
  int status = 0;
  // A result of 0 means the process still runs. At the deadline it is neither killed nor reaped,
  // and the -1 fails the comparison in the calling test.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class Instance : public ::testing::Test {
 protected:
  // A copy on the real clock: it plays until it is asked to end.
  std::vector<std::string> copy(const fs::path& home, const fs::path& trace) const {
    // The order matters: the read-only test replaces element 5, the time after --until.
    return {std::string(BEATWICK_BIN_DIR) + "/beatwick",
            "--headless",
            "--clock",
            "real",
            "--until",
            "60000",
            "--trace",
            trace.string(),
            "--device-home",
            home.string()};
  }
  fs::path file(const std::string& name) const { return folder_ / name; }
  test_support::TempFolder folder_{"beatwick-instance"};
};

TEST_F(Instance, OfTwentyCopiesStartedAtOnceExactlyOnePlaysAndTheOthersRaiseIt) {
  constexpr int kCopies = 20;
  for (int attempt = 0; attempt < 10; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    // Each attempt gets a fresh home, so nothing an earlier game left there can decide the race.
    // The trace and error files keep the same names from one attempt to the next.
    fs::path home = file("home" + std::to_string(attempt));
    std::vector<pid_t> pids;
    for (int i = 0; i < kCopies; ++i)
      pids.push_back(spawn(copy(home, file("trace" + std::to_string(i) + ".txt")),
                           file("errors" + std::to_string(i) + ".txt")));

    // The others end by themselves once they have raised the game.
    std::vector<int> status(kCopies, -1);
    auto deadline = Clock::now() + std::chrono::seconds(30);
    // Ends as soon as 19 of the 20 copies are gone, or after 30 seconds. A status of -1 marks a
    // copy that has not been reaped.
    for (int ended = 0; ended < kCopies - 1 && Clock::now() < deadline;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      for (int i = 0; i < kCopies; ++i) {
        int raw = 0;
        // Copies already collected are skipped, since their ids can no longer be waited for.
        if (status[i] != -1 || waitpid(pids[i], &raw, WNOHANG) != pids[i]) continue;
        status[i] = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        ++ended;
      }
    }
    std::vector<int> playing;
    for (int i = 0; i < kCopies; ++i) {
      if (status[i] == -1) {
        playing.push_back(i);
        continue;
      }
      EXPECT_EQ(status[i], 0) << readFile(file("errors" + std::to_string(i) + ".txt"));
    }
    // This also guards playing.front() below against an empty list. FAIL leaves the test at once,
    // so the copies still running are killed and reaped first; otherwise they could play on for up
    // to 60 seconds.
    if (playing.size() != 1) {
      for (int i : playing) {
        kill(pids[i], SIGKILL);
        waitpid(pids[i], nullptr, 0);
      }
      FAIL() << playing.size() << " copies played at once";
    }
    int game = playing.front();
    std::string gameTrace = file("trace" + std::to_string(game) + ".txt");
    // Each raise is served on the game's next poll.
    test_support::waitFor([&] { return count(readFile(gameTrace), "RaiseRequest(") >= kCopies - 1u; },
                          std::chrono::seconds(10));
    // Asked to end only after the wait for the raises, as an earlier signal could cut some off.
    // Exit status 0 shows that the game handled SIGTERM; death by the signal would give 143.
    kill(pids[game], SIGTERM);
    EXPECT_EQ(waitUntil(pids[game], Clock::now() + std::chrono::seconds(10)), 0);
    std::string trace = readFile(gameTrace);
    // The wait above accepts 19 or more, so this exact count is what catches a raise served twice.
    EXPECT_EQ(count(trace, "RaiseRequest("), kCopies - 1u);
    for (pid_t pid : pids) {
      if (pid == pids[game]) continue;
      // The closing bracket ends the number, so pid=123 does not match inside pid=1234.
      EXPECT_EQ(count(trace, "pid=" + std::to_string(pid) + ") -> TRUE"), 1u) << pid;
    }
    for (int i = 0; i < kCopies; ++i) {
      if (i == game) continue;
      std::string other = readFile(file("trace" + std::to_string(i) + ".txt"));
      // A copy that gave way must do so before making a window of its own, and must bring the game
      // forward exactly once.
      EXPECT_EQ(count(other, "CreateWindowExW("), 0u) << "copy " << i;
      EXPECT_EQ(count(other, "SetForegroundWindow("), 1u) << "copy " << i;
    }
  }
}

// Root writes through permissions: its read-only home is a read-only bind
// mount in a mount namespace of its own, where the machine allows one.
bool readOnlyBindWorks() {
  // Tries a harmless command in a new mount namespace; status 0 means the machine allows one.
  return std::system("unshare -m --propagation private true 2>/dev/null") == 0;
}

TEST_F(Instance, ADeviceHomeThatCannotBeWrittenStopsTheStartWithOneLine) {
  fs::path readOnly = file("read-only");
  fs::create_directories(readOnly / "windows");
  // Nothing can be created beneath an ordinary file, even by root, so this case needs no
  // permissions or mounts.
  std::ofstream(file("a-file")) << "x";
  struct Case {
    std::string name;
    std::vector<std::string> command;
  };
  std::vector<Case> cases = {{"under a file", copy(file("a-file") / "home", file("t1.txt"))}};
  std::vector<std::string> readOnlyCopy = copy(readOnly, file("t2.txt"));
  readOnlyCopy[5] = "100";  // it must not run at all; if it did, it ends soon
  if (geteuid() != 0) {
    // The windows folder had to be made before this, as nothing can be added once write permission
    // is gone.
    chmod(readOnly.c_str(), 0555);
    chmod((readOnly / "windows").c_str(), 0555);
    cases.push_back({"read-only", readOnlyCopy});
  } else if (readOnlyBindWorks()) {
    // sh -c takes the first argument after the script as $0, here the folder, and the rest as
    // "$@", the program's command line. exec keeps the process id, so the status that waitUntil
    // collects is the program's own.
    std::string script = "mount --bind -o ro \"$0\" \"$0\" && exec \"$@\"";
    std::vector<std::string> command = {"/usr/bin/unshare", "-m", "--propagation", "private",
                                        "/bin/sh",          "-c", script,          readOnly.string()};
    command.insert(command.end(), readOnlyCopy.begin(), readOnlyCopy.end());
    cases.push_back({"read-only", command});
  } else {
    std::cout << "[ note ] root without mount namespaces: the read-only home is not tried\n";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The index comes from the element's address, so c must stay a reference into cases.
    fs::path errors = file("errors-" + std::to_string(&c - cases.data()) + ".txt");
    pid_t pid = spawn(c.command, errors);
    ASSERT_GT(pid, 0);
    // Status 2 sets a refused start apart from a normal end, 0, and from a time-out, -1.
    EXPECT_EQ(waitUntil(pid, Clock::now() + std::chrono::seconds(20)), 2);
    std::string text = readFile(errors);
    EXPECT_EQ(count(text, "\n"), 1u) << text;
    EXPECT_NE(text.find("device home"), std::string::npos) << text;
  }
  // An ordinary user cannot remove entries from a folder without write permission, which would
  // hinder clearing the temporary folder.
  chmod(readOnly.c_str(), 0755);
  chmod((readOnly / "windows").c_str(), 0755);
}

}  // namespace
