// A private folder for an end-to-end run of the real program: its own device
// home (so parallel runs never share log.txt or state), its input, trace and
// screenshots, the program's data it is given, and what the run left read
// back.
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
  // A fresh temporary folder named after `prefix` with an empty device home;
  // the run plays the built program with its built data.
  explicit AppFolder(const std::string& prefix);
  AppFolder(const AppFolder&) = delete;
  AppFolder& operator=(const AppFolder&) = delete;

  const std::filesystem::path& dir() const { return folder_.path(); }
  std::filesystem::path home() const { return dir() / "home"; }
  std::filesystem::path file(const std::string& name) const { return dir() / name; }
  // The program's folder in the device's storage, where log.txt lands.
  std::filesystem::path storage() const { return home() / "storage/Program Files/beatwick"; }

  // The program's data: `folder` mounted over the built program's folder
  // (what it lacks still comes from there), or with `alone` the only data
  // the program has: the built program is linked into a folder of its own
  // (`under` here, bin/ beside share/beatwick/) with `folder` as its
  // installed data.
  void useProgramData(const std::filesystem::path& folder, bool alone = false, const std::string& under = "");

  // Runs the program with --headless, a trace, its own device home (unless
  // the options name one), `--tracks` of tracks/ here when a test made it,
  // the input script when there is one, and the options; waits at most 60 s.
  RunResult run(const std::vector<std::string>& options, const std::string& input = "") const;
  // Starts the program without waiting; wait() collects it.
  int start(const std::vector<std::string>& options, const std::string& input = "") const;
  RunResult wait(int pid) const;
  // Asks a started program to end, as the desktop does when it logs out.
  static void stop(int pid);

 private:
  std::vector<std::string> arguments(const std::vector<std::string>& options, const std::string& input) const;
  std::filesystem::path program() const;
  test_support::TempFolder folder_;
  std::vector<std::string> dataOptions_;
  std::filesystem::path installed_;  // the linked program's prefix; empty: the built program
};

}  // namespace e2e
