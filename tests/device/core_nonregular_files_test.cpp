// Special files in every place the device reads a file from: a FIFO, a
// folder, a link to /dev/zero, a link loop and a huge sparse file, each
// refused at once with the call's failure, nothing read without bound. Each
// case runs in a child process of its own, so a hang is a time-out here
// rather than a test that never ends.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <device/device.h>
#include <device/options.h>
#include <device/testing.h>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

enum class Kind { Fifo, Folder, DevZero, LinkLoop, HugeSparse };
const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::Fifo:
      return "FIFO";
    case Kind::Folder:
      return "folder";
    case Kind::DevZero:
      return "link to /dev/zero";
    case Kind::LinkLoop:
      return "link loop";
    case Kind::HugeSparse:
      return "huge sparse file";
  }
  return "?";
}

void plant(const fs::path& path, Kind kind) {
  fs::create_directories(path.parent_path());
  switch (kind) {
    case Kind::Fifo:
      ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
      break;
    case Kind::Folder:
      fs::create_directory(path);
      break;
    case Kind::DevZero:
      fs::create_symlink("/dev/zero", path);
      break;
    case Kind::LinkLoop:
      fs::create_symlink(path.filename(), path);
      break;
    case Kind::HugeSparse:
      std::ofstream(path) << "x";
      fs::resize_file(path, uint64_t{8} << 30);
      break;
  }
}

// A place the device reads from: where the file goes, and the call that
// reads it, true when it failed as it should.
struct Place {
  const char* name;
  std::function<fs::path(const fs::path& home)> file;
  std::function<bool(const fs::path& file)> refused;
};

const std::vector<Place>& places() {
  static const std::vector<Place> list = {
      // The program's files, on the device's storage.
      {"picture", [](const fs::path& home) { return home / "storage" / "picture.bmp"; },
       [](const fs::path&) { return SHLoadImageFile(L"\\picture.bmp") == nullptr; }},
      {"chart", [](const fs::path& home) { return home / "storage" / "track1.txt"; },
       [](const fs::path& file) {
         // A stream reads only what it asks for: a huge regular file may open.
         FILE* f = _wfopen(L"\\track1.txt", L"r");
         std::error_code ec;
         bool regular = fs::is_regular_file(file, ec);
         if (f) std::fclose(f);
         return regular ? f != nullptr : f == nullptr;
       }},
      {"volume.txt", [](const fs::path& home) { return home / "volume.txt"; },
       [](const fs::path&) {
         DWORD volume = 0;
         return waveOutGetVolume(nullptr, &volume) == MMSYSERR_NOERROR && volume == 0xFFFFFFFF;
       }},
      {"registry.txt", [](const fs::path& home) { return home / "registry.txt"; },
       [](const fs::path&) {
         DWORD data = 0;
         return RegistryGetDWORD(HKEY_CURRENT_USER, L"K", L"V", &data) == E_FAIL &&
                RegistrySetDWORD(HKEY_CURRENT_USER, L"K", L"V", 1) == E_FAIL;
       }},
      {"window registration",
       [](const fs::path& home) { return home / "windows" / (std::to_string(getppid()) + ".window"); },
       [](const fs::path&) { return FindWindowW(L"Beatwick", L"Beatwick") == nullptr; }},
  };
  return list;
}

struct Outcome {
  int status = -1;  // -1: killed at the time-out
  long maxKilobytes = 0;
};

Outcome runChild(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  auto deadline = Clock::now() + std::chrono::seconds(5);
  Outcome outcome;
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, WNOHANG, &usage) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      outcome.maxKilobytes = usage.ru_maxrss;
      return outcome;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  outcome.maxKilobytes = usage.ru_maxrss;
  return outcome;
}

constexpr long kMemoryBoundKilobytes = 200 * 1024;
constexpr Kind kKinds[] = {Kind::Fifo, Kind::Folder, Kind::DevZero, Kind::LinkLoop, Kind::HugeSparse};

class NonRegularFiles : public ::testing::Test {
 protected:
  test_support::TempFolder root_{"beatwick-nonregular"};
};

TEST_F(NonRegularFiles, EveryPlaceRefusesEachAtOnce) {
  int n = 0;
  for (const Place& place : places()) {
    for (Kind kind : kKinds) {
      SCOPED_TRACE(std::string(place.name) + ", " + kindName(kind));
      fs::path home = root_ / std::to_string(n++);
      fs::create_directories(home);
      fs::path file = place.file(home);
      plant(file, kind);
      Outcome outcome = runChild([&] {
        auto options = device::testing::Session::headlessOptions();
        options.deviceHome = home.string();
        device::testing::Session session(options);
        return place.refused(file) ? 0 : 1;
      });
      EXPECT_EQ(outcome.status, 0) << (outcome.status == -1 ? "hung" : "not refused");
      EXPECT_LT(outcome.maxKilobytes, kMemoryBoundKilobytes);
      if (kind == Kind::DevZero || kind == Kind::HugeSparse) {
        EXPECT_TRUE(fs::is_symlink(file) || fs::file_size(file) == uint64_t{8} << 30) << "left as it was";
      }
    }
  }
}

TEST_F(NonRegularFiles, AnInputScriptInTheirPlaceStopsTheStartNamingIt) {
  for (Kind kind : kKinds) {
    SCOPED_TRACE(kindName(kind));
    fs::path script = root_ / (std::string("script-") + std::to_string(static_cast<int>(kind)));
    plant(script, kind);
    Outcome outcome = runChild([&] {
      auto options = device::testing::Session::headlessOptions();
      options.deviceHome = (root_ / "home").string();
      options.inputFile = script.string();
      std::string error;
      if (device::start(options, error)) return 1;
      bool named = error.find("cannot read the input script " + script.string() + ": ") == 0;
      return named ? 0 : 2;
    });
    EXPECT_EQ(outcome.status, 0) << (outcome.status == -1 ? "hung" : "not refused with its name");
    EXPECT_LT(outcome.maxKilobytes, kMemoryBoundKilobytes);
  }
}

}  // namespace
