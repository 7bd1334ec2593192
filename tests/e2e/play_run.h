// One headless run of the real beatwick program for the gameplay end-to-end
// tests: the gameplay fixture images and music and a chart of the test's own,
// driven by an input script on the virtual clock.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app_folder.h"
#include "support/trace_reader.h"

namespace play_e2e {

namespace fs = std::filesystem;

class GameRun {
 public:
  // The fixture graphics and music as the program's only data, and
  // tracks/track1.txt holding `chart` mounted over its tracks.
  explicit GameRun(const std::string& chart) : app_("beatwick-play") {
    app_.useProgramData(fs::path(BEATWICK_FIXTURES) / "charts/app", /*alone=*/true);
    fs::create_directories(app_.file("tracks"));
    std::ofstream(app_.file("tracks/track1.txt")) << chart;
  }

  // Input script lines ("1000 down 240 370").
  void input(const std::string& line) { script_ += line + "\n"; }
  // A tap: down at ms, up 30 ms later.
  void tap(int ms, int x, int y) {
    input(std::to_string(ms) + " down " + std::to_string(x) + " " + std::to_string(y));
    input(std::to_string(ms + 30) + " up " + std::to_string(x) + " " + std::to_string(y));
  }
  void screenshot(int ms, const std::string& name) {
    screenshots_.push_back(std::to_string(ms) + ":" + app_.file(name).string());
  }

  // Runs the program until it ends (the window closes at `untilMs`); false
  // when it could not start or had to be killed after the time-out.
  bool run(int untilMs) {
    std::vector<std::string> options = {"--until", std::to_string(untilMs)};
    for (const std::string& shot : screenshots_) options.insert(options.end(), {"--screenshot", shot});
    result_ = app_.run(options, script_);
    return result_.finished;
  }

  int exitStatus() const { return result_.exitCode; }
  const std::string& log() const { return result_.log; }
  const std::string& errors() const { return result_.errors; }
  // Trace lines whose call (after the device time) starts with `prefix`, with their times.
  std::vector<std::pair<int, std::string>> calls(const std::string& prefix) const {
    std::vector<std::pair<int, std::string>> out;
    for (test_support::TraceCall& c : test_support::traceCalls(result_.trace, prefix))
      out.emplace_back(static_cast<int>(c.ms), std::move(c.call));
    return out;
  }
  fs::path file(const std::string& name) const { return app_.file(name); }

 private:
  e2e::AppFolder app_;
  std::string script_;
  std::vector<std::string> screenshots_;
  e2e::RunResult result_;
};

}  // namespace play_e2e
