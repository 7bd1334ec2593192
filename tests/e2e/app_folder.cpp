// Running the real program from a private folder: the copy, the command
// line, a spawn with its output in files, and a bounded wait.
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

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

namespace {

using test_support::readFile;

}  // namespace

AppFolder::AppFolder(const std::string& prefix) : folder_(prefix) {
  const fs::path bin = BEATWICK_BIN_DIR;
  for (const char* name : {"beatwick", "libkelvara.so", "libdevice.so"})
    fs::copy_file(bin / name, dir() / name);
  if (fs::exists(bin / "resources")) copyIn(bin / "resources", "resources");
  fs::create_directory(home());
}

void AppFolder::copyIn(const fs::path& from, const std::string& name) const {
  fs::copy(from, name.empty() ? dir() : dir() / name, fs::copy_options::recursive);
}

std::vector<std::string> AppFolder::arguments(const std::vector<std::string>& options,
                                              const std::string& input) const {
  std::vector<std::string> args = {(dir() / "beatwick").string(), "--headless", "--trace",
                                   (dir() / "trace.txt").string()};
  if (std::find(options.begin(), options.end(), "--device-home") == options.end())
    args.insert(args.end(), {"--device-home", home().string()});
  if (!input.empty()) {
    std::ofstream(dir() / "input.txt") << input;
    args.insert(args.end(), {"--input", (dir() / "input.txt").string()});
  }
  args.insert(args.end(), options.begin(), options.end());
  return args;
}

int AppFolder::start(const std::vector<std::string>& options, const std::string& input) const {
  std::vector<std::string> args = arguments(options, input);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, (dir() / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, (dir() / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

RunResult AppFolder::wait(int pid) const {
  RunResult result;
  if (pid <= 0) return result;
  int status = 0;
  auto ended = [&] { return waitpid(pid, &status, WNOHANG) != 0; };
  if (!test_support::waitFor(ended, std::chrono::seconds(60), std::chrono::milliseconds(5))) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    result.errors = "timed out\n";
    return result;
  }
  result.finished = true;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.log = readFile(dir() / "log.txt");
  result.trace = readFile(dir() / "trace.txt");
  result.errors += readFile(dir() / "stderr.txt");
  return result;
}

void AppFolder::stop(int pid) {
  if (pid > 0) kill(pid, SIGTERM);
}

RunResult AppFolder::run(const std::vector<std::string>& options, const std::string& input) const {
  return wait(start(options, input));
}

}  // namespace e2e
