// The running device as its services see it: whether it runs, and the home
// folder of its persistent state (registry, volume, running windows).
#pragma once

#include <string>

namespace device {

bool running();
const std::string& home();

}  // namespace device
