// The device's state files are replaced through a temporary file of their
// own: a file or link planted where an older version put its temporary is
// never written through, and what a killed run left behind goes at the next
// start, while nothing else in the home is touched.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <device/device.h>
#include <device/testing.h>

#include "support/temp_folder.h"
#include "support/text_file.h"

namespace {

namespace fs = std::filesystem;

using test_support::readFile;

std::vector<std::string> temporaries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().find(".tmp.") != std::string::npos)
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(StateFiles, ALinkPlantedAtATemporaryNameIsNeverWrittenThrough) {
  device::testing::Session session;
  fs::path home = session.home();
  fs::path victim = home / "victim";
  std::ofstream(victim) << "keep";
  std::string planted = "volume.txt.tmp." + std::to_string(getpid());
  fs::create_symlink(victim, home / planted);

  ASSERT_EQ(waveOutSetVolume(nullptr, 0x12345678), MMSYSERR_NOERROR);
  EXPECT_EQ(readFile(home / "volume.txt"), "0x12345678\n");
  EXPECT_EQ(readFile(victim), "keep");
  EXPECT_EQ(fs::read_symlink(home / planted), victim);
  EXPECT_EQ(temporaries(home), std::vector<std::string>{planted}) << "the write leaves nothing behind";
}

TEST(StateFiles, WhatAKilledRunLeftGoesAtTheNextStartAndNothingElse) {
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  std::string gone = std::to_string(dead), alive = std::to_string(getppid());
  const std::string hex = ".0123456789abcdef";

  test_support::TempFolder folder("beatwick-state");
  fs::path home = folder.path();
  fs::create_directories(home / "windows");
  struct Planted {
    std::string name;
    bool stays;
  };
  const Planted planted[] = {
      {"registry.txt.tmp." + gone + hex, false},
      {"volume.txt.tmp." + gone, false},  // the name an older version used
      {"windows/" + gone + ".window.tmp." + gone + hex, false},
      {"registry.txt.tmp." + alive + hex, true},  // its writer still runs
      {"volume.txt.tmp." + gone + ".notours", true},
      {"notes.tmp.txt", true},
      {"held.tmp." + gone + hex, true},  // locked by a writer in another pid namespace
  };
  for (const Planted& p : planted) std::ofstream(home / p.name) << "half";
  fs::create_symlink(home / "notes.tmp.txt", home / ("link.tmp." + gone + hex));
  int held = open((home / ("held.tmp." + gone + hex)).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  auto options = device::testing::Session::headlessOptions();
  options.deviceHome = home.string();
  { device::testing::Session session(options); }
  for (const Planted& p : planted) EXPECT_EQ(fs::exists(home / p.name), p.stays) << p.name;
  EXPECT_TRUE(fs::is_symlink(home / ("link.tmp." + gone + hex)));
  EXPECT_EQ(readFile(home / "notes.tmp.txt"), "half");
  close(held);
}

}  // namespace
