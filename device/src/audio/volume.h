// The wave-out volume word as device state: read from the device home when
// the output starts, written back on every change.
#pragma once

#include <cstdint>

namespace device::audio {

// The stored word (full volume when none is stored), also given to the mixer.
uint32_t loadVolume();

}  // namespace device::audio
