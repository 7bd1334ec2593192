// Runs the real beatwick program headless from a private copy of its folder
// (so parallel runs never share log.txt), with scripted input, screenshots and
// a trace, and reads back what it left: exit code, log, trace, messages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace shell_e2e {

struct RunResult {
  int exitCode = -1;
  std::string log;
  std::string trace;
  std::string errors;  // standard error: message boxes print there headless
};

class AppFolder {
 public:
  // A copy of the program and its libraries with the shell's fixture graphics
  // and tracks (or the built assets); without `graphics` the graphics folder
  // is left out.
  explicit AppFolder(bool graphics = true, bool realAssets = false);
  ~AppFolder();
  AppFolder(const AppFolder&) = delete;
  AppFolder& operator=(const AppFolder&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path home() const { return dir_ / "home"; }
  // Runs the program with the device options plus --headless, its own device
  // home, the input script and a trace, and waits at most 60 s.
  RunResult run(const std::vector<std::string>& options, const std::string& input = "") const;
  // Starts the program without waiting; wait() collects it.
  int start(const std::vector<std::string>& options, const std::string& input = "") const;
  RunResult wait(int pid) const;
  // Asks a started program to end, as the desktop does when it logs out.
  static void stop(int pid);
  std::filesystem::path file(const std::string& name) const { return dir_ / name; }

 private:
  std::vector<std::string> arguments(const std::vector<std::string>& options, const std::string& input) const;
  std::filesystem::path dir_;
};

int countLines(const std::string& text, const std::string& needle);

}  // namespace shell_e2e
