// A headless device whose program file stands in a private copy of a fixture
// program folder, for the game's in-process tests: its log read back, and
// what the program leaves to the end of the process given back.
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
  // A width x height screen and `fixture` copied to <device home>/app.
  AppSession(const std::filesystem::path& fixture, int width, int height)
      : session_(device::testing::Session::headlessOptions(width, height)),
        app_(std::filesystem::path(session_.home()) / "app") {
    std::filesystem::copy(fixture, app_, std::filesystem::copy_options::recursive);
    device::testing::setModuleFileName((app_ / "beatwick").wstring());
  }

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
