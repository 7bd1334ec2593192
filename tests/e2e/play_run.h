// One headless run of the real beatwick program for the gameplay end-to-end
// tests: a private copy of the program, its libraries, the gameplay fixture
// images and music and a chart, driven by an input script on the virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace play_e2e {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class GameRun {
 public:
  // A fresh folder with the program, its libraries, the fixture graphics and
  // music, and tracks/track1.txt holding `chart`.
  explicit GameRun(const std::string& chart) {
    std::string pattern = (fs::temp_directory_path() / "beatwick-play-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    const fs::path bin = BEATWICK_BIN_DIR;
    for (const char* file : {"beatwick", "libkelvara.so", "libdevice.so"})
      fs::copy_file(bin / file, dir_ / file);
    fs::copy(fs::path(BEATWICK_FIXTURES) / "charts/app", dir_, fs::copy_options::recursive);
    std::ofstream(dir_ / "tracks/track1.txt") << chart;
  }
  ~GameRun() {
    if (!getenv("BEATWICK_KEEP_RUNS")) fs::remove_all(dir_);
  }
  GameRun(const GameRun&) = delete;
  GameRun& operator=(const GameRun&) = delete;

  // Input script lines ("1000 down 240 370").
  void input(const std::string& line) { script_ += line + "\n"; }
  // A tap: down at ms, up 30 ms later.
  void tap(int ms, int x, int y) {
    input(std::to_string(ms) + " down " + std::to_string(x) + " " + std::to_string(y));
    input(std::to_string(ms + 30) + " up " + std::to_string(x) + " " + std::to_string(y));
  }
  void screenshot(int ms, const std::string& name) {
    screenshots_.push_back(std::to_string(ms) + ":" + (dir_ / name).string());
  }

  // Runs the program until it ends (the window closes at `untilMs`); false
  // when it had to be killed after the time-out.
  bool run(int untilMs) {
    std::ofstream(dir_ / "input.txt") << script_;
    std::vector<std::string> args = {(dir_ / "beatwick").string(),
                                     "--headless",
                                     "--input",
                                     (dir_ / "input.txt").string(),
                                     "--trace",
                                     (dir_ / "trace.txt").string(),
                                     "--device-home",
                                     (dir_ / "home").string(),
                                     "--until",
                                     std::to_string(untilMs)};
    for (const std::string& shot : screenshots_) {
      args.push_back("--screenshot");
      args.push_back(shot);
    }
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (dir_ / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
  }

  int exitStatus() const { return exitStatus_; }
  std::string log() const { return readFile(dir_ / "log.txt"); }
  std::string errors() const { return readFile(dir_ / "stderr.txt"); }
  // Trace lines whose call (after the device time) starts with `prefix`, with their times.
  std::vector<std::pair<int, std::string>> calls(const std::string& prefix) const {
    std::vector<std::pair<int, std::string>> out;
    std::ifstream in(dir_ / "trace.txt");
    for (std::string line; std::getline(in, line);) {
      size_t space = line.find(' ');
      if (space == std::string::npos) continue;
      std::string call = line.substr(space + 1);
      if (call.rfind(prefix, 0) == 0) out.emplace_back(std::atoi(line.c_str()), call);
    }
    return out;
  }
  fs::path file(const std::string& name) const { return dir_ / name; }

 private:
  fs::path dir_;
  std::string script_;
  std::vector<std::string> screenshots_;
  int exitStatus_ = -1;
};

}  // namespace play_e2e
