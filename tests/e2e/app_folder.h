// A private copy of the program's folder for an end-to-end test (so parallel
// runs never share log.txt): the real program run headless in it with
// options and an input script, and what it left read back.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace e2e {

struct RunResult {
  int exitCode = -1;
  bool finished = false;  // false when it could not start or was killed at the time-out
  std::string log;
  std::string trace;
  std::string errors;  // standard error: message boxes print there headless
};

class AppFolder {
 public:
  // A fresh temporary folder named after `prefix` with the program, its
  // libraries, its resources (when built) and an empty device home.
  explicit AppFolder(const std::string& prefix);
  AppFolder(const AppFolder&) = delete;
  AppFolder& operator=(const AppFolder&) = delete;

  const std::filesystem::path& dir() const { return folder_.path(); }
  std::filesystem::path home() const { return dir() / "home"; }
  std::filesystem::path file(const std::string& name) const { return dir() / name; }
  // Copies the folder `from` recursively to `name` here (an empty name: into
  // the app folder itself).
  void copyIn(const std::filesystem::path& from, const std::string& name = "") const;

  // Runs the program with --headless, a trace, its own device home (unless
  // the options name one), the input script when there is one, and the
  // options; waits at most 60 s.
  RunResult run(const std::vector<std::string>& options, const std::string& input = "") const;
  // Starts the program without waiting; wait() collects it.
  int start(const std::vector<std::string>& options, const std::string& input = "") const;
  RunResult wait(int pid) const;
  // Asks a started program to end, as the desktop does when it logs out.
  static void stop(int pid);

 private:
  std::vector<std::string> arguments(const std::vector<std::string>& options, const std::string& input) const;
  test_support::TempFolder folder_;
};

}  // namespace e2e
