// The device's probe program run as a child process by the device tests.
#pragma once

#include <string>

#include "support/child_process.h"

namespace coretest {

using test_support::Child;

inline std::string probe() {
  return std::string(BEATWICK_BIN_DIR) + "/window_probe";
}

}  // namespace coretest
