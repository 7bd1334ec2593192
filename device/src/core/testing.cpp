// The test side of the device: the clock controls and the Session that runs
// a headless device inside a test process.
#include <device/testing.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/clock.h"
#include "core/device_state.h"

namespace device::testing {

uint32_t now() {
  return clock::now();
}

void advance(uint32_t ms) {
  clock::advance(ms);
}

Options Session::headlessOptions(int width, int height, int depth) {
  Options o;
  o.screenWidth = width;
  o.screenHeight = height;
  o.depth = depth;
  o.headless = true;
  o.clock = ClockMode::Virtual;
  o.clockGiven = true;
  o.audio = AudioMode::None;
  o.mounts.push_back(Mount{"\\", "/", false});
  return o;
}

Session::Session() : Session(headlessOptions()) {}

Session::Session(Options options) {
  char folder[] = "/tmp/beatwick-device-XXXXXX";
  if (!mkdtemp(folder)) {
    std::perror("device session: mkdtemp");
    std::abort();
  }
  home_ = folder;
  if (options.deviceHome.empty()) options.deviceHome = home_;
  std::string error;
  if (!start(options, error)) {
    std::fprintf(stderr, "device session: %s\n", printable(error).c_str());
    std::abort();
  }
}

Session::~Session() {
  stop();
  // What a test set up for itself ends with it, so the next case in the same
  // process starts from a fresh device.
  forgetOptions();
  stopTrace();
  clearTrace();
  clearFaults();
  setModuleFileName({});
  setProgramFile({});
  std::error_code ec;
  std::filesystem::remove_all(home_, ec);
}

}  // namespace device::testing
