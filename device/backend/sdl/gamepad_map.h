// A gamepad as the device's keys: the d-pad and the left stick as the arrow
// keys, A/B/X as the left, middle and right lanes, Back as the back key, the
// shoulder buttons as the volume keys. Pure mapping, tested on its own.
#pragma once

#include <cstdint>

namespace device::sdl {

// The device key of an SDL game controller button (SDL_GameControllerButton);
// 0 for a button the device does not use.
uint32_t gamepadKey(int button);

// The left stick tapping like the d-pad: a key each time the stick is pushed
// past half way in a direction, none again until it has come back near the
// middle, so a stick held over does not repeat.
class StickTaps {
 public:
  // The device key for a new position of one axis (SDL_CONTROLLER_AXIS_LEFTX
  // or _LEFTY, -32768 to 32767); 0 when no tap begins.
  uint32_t move(int axis, int value);

 private:
  // Per axis: -1, 0 or 1, the direction the stick is held in.
  int held_[2] = {0, 0};
};

}  // namespace device::sdl
