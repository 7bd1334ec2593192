// Running the real program for one test: its data, the command line, a
// spawn with its output in files, and a bounded wait.
#include "app_folder.h"
#include "support/text_file.h"
#include "support/wait_for.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

// Runs the built program as a child process around a temporary folder and collects what it leaves.
// useProgramData, if wanted, must come before start, because program() and arguments() read the
// fields it sets. start returns a process id, wait takes that id, reaps the process and reads its
// log, trace and errors, and run joins the two. Input and output have fixed names in the folder,
// so a later start overwrites them.
extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

namespace {

using test_support::readFile;

}  // namespace

AppFolder::AppFolder(const std::string& prefix) : folder_(prefix) {
  fs::create_directory(home());
}

void AppFolder::useProgramData(const fs::path& folder, bool alone, const std::string& under) {
  // Both choices are reset, so a second call replaces the first instead of adding to it.
  dataOptions_.clear();
  installed_.clear();
  if (!alone) {
    dataOptions_ = {"--mount", "\\Program Files\\beatwick=" + folder.string()};
    return;
  }
  // An installed layout: bin/ with the program, share/beatwick/ its data.
  installed_ = under.empty() ? dir() : dir() / under;
  const fs::path bin = BEATWICK_BIN_DIR;
  fs::create_directories(installed_ / "bin");
  fs::create_directories(installed_ / "share");
  for (const char* name : {"beatwick", "libkelvara.so", "libdevice.so"}) {
    std::error_code linked;
    // A hard link fails across file systems, for instance when the temporary folder is on another
    // one; the file is then copied.
    fs::create_hard_link(bin / name, installed_ / "bin" / name, linked);
    if (linked) fs::copy_file(bin / name, installed_ / "bin" / name);
  }
  // A relative link target would be resolved from the link's own folder, hence the absolute path.
  fs::create_directory_symlink(fs::absolute(folder), installed_ / "share/beatwick");
}

fs::path AppFolder::program() const {
  return installed_.empty() ? fs::path(BEATWICK_BIN_DIR) / "beatwick" : installed_ / "bin/beatwick";
}

std::vector<std::string> AppFolder::arguments(const std::vector<std::string>& options,
                                              const std::string& input) const {
  std::vector<std::string> args = {program().string(), "--headless", "--trace",
                                   (dir() / "trace.txt").string()};
  if (std::find(options.begin(), options.end(), "--device-home") == options.end())
    args.insert(args.end(), {"--device-home", home().string()});
  args.insert(args.end(), dataOptions_.begin(), dataOptions_.end());
  if (fs::is_directory(dir() / "tracks")) args.insert(args.end(), {"--tracks", (dir() / "tracks").string()});
  if (!input.empty()) {
    // The unnamed stream closes with this statement, so the script is complete before the program
    // starts.
    std::ofstream(dir() / "input.txt") << input;
    args.insert(args.end(), {"--input", (dir() / "input.txt").string()});
  }
  args.insert(args.end(), options.begin(), options.end());
  return args;
}

int AppFolder::start(const std::vector<std::string>& options, const std::string& input) const {
  std::vector<std::string> args = arguments(options, input);
  std::vector<char*> argv;
  // These pointers lead into args, which must stay alive and unchanged until the spawn.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, (dir() / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, (dir() / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = -1;
  // posix_spawn returns an error number on failure. The id then becomes -1, which wait and stop
  // both take as no process.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

RunResult AppFolder::wait(int pid) const {
  RunResult result;
  if (pid <= 0) return result;
  int status = 0;
  // waitpid gives 0 while the process still runs; any other answer ends the polling.
  auto ended = [&] { return waitpid(pid, &status, WNOHANG) != 0; };
  if (!test_support::waitFor(ended, std::chrono::seconds(60), std::chrono::milliseconds(5))) {
    // After the kill a blocking wait reaps the process. finished stays false and the files are not
    // read.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    result.errors = "timed out\n";
    return result;
  }
  result.finished = true;
  // An end by signal is reported as 128 plus its number, as shells do: SIGTERM, 15, gives 143.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.log = readFile(storage() / "log.txt");
  result.trace = readFile(dir() / "trace.txt");
  result.errors += readFile(dir() / "stderr.txt");
  return result;
}

void AppFolder::stop(int pid) {
  // kill treats 0 as the caller's process group and -1 as every process it may signal, so a failed
  // start must not reach it.
  if (pid > 0) kill(pid, SIGTERM);
}

RunResult AppFolder::run(const std::vector<std::string>& options, const std::string& input) const {
  return wait(start(options, input));
}

}  // namespace e2e
