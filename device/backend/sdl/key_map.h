// The desktop keyboard as the device's keys: virtual-key codes for SDL keys.
#pragma once

#include <cstdint>

namespace device::sdl {

// 0 for a key the device does not have.
uint32_t virtualKey(int32_t sdlKeycode);

}  // namespace device::sdl
