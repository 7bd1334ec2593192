// A headless device whose program file stands in a fixture program folder,
// for the game's in-process tests: the fixture is the program's read-only
// folder, what the program writes lands in the session's storage, its log
// is read back from there, and what the program leaves to the end of the
// process is given back.
#pragma once

#include <device/testing.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "game.h"
#include "stage.h"

namespace test_support {

class AppSession {
 public:
  // A width x height screen, the program file `fixture`/beatwick.
  AppSession(const std::filesystem::path& fixture, int width, int height)
      : session_(device::testing::Session::headlessOptions(width, height)),
        app_(std::filesystem::path(session_.home()) / "storage/Program Files/beatwick") {
    std::filesystem::create_directories(app_);
    device::testing::setProgramFile((fixture / "beatwick").string());
  }

  // The program's folder in storage: what the program writes there, and
  // what a test puts over the fixture's files.
  const std::filesystem::path& app() const { return app_; }

  // log.txt as the program left it; empty when there is none.
  std::string log() const {
    std::ifstream in(app_ / "log.txt", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  device::testing::Session session_;
  std::filesystem::path app_;
};

// The program keeps its last image sets and its music to the end of the
// process; a test that ends the Game gives them back first, so that the leak
// checker sees only real leaks.
inline void releaseKept() {
  if (gStage) {
    gStage->releaseMenuImages();
    gStage->releasePlayImages();
  }
  if (!gGame) return;
  delete gGame->music;
  gGame->music = nullptr;
}

}  // namespace test_support
