// Gamepad buttons and the left stick as the device's keys.
#include "backend/sdl/gamepad_map.h"

#include <SDL_gamecontroller.h>

#include <device/window.h>

namespace device::sdl {

uint32_t gamepadKey(int button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
    case SDL_CONTROLLER_BUTTON_A:
      return VK_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
    case SDL_CONTROLLER_BUTTON_B:
      return VK_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
    case SDL_CONTROLLER_BUTTON_X:
      return VK_RIGHT;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return VK_DOWN;
    case SDL_CONTROLLER_BUTTON_BACK:
      return VK_F4;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return VK_F6;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return VK_F7;
    default:
      return 0;
  }
}

uint32_t StickTaps::move(int axis, int value) {
  if (axis != SDL_CONTROLLER_AXIS_LEFTX && axis != SDL_CONTROLLER_AXIS_LEFTY) return 0;
  // Pushed past half way; back near the middle below a quarter. The gap
  // keeps a stick resting near the line from tapping over and over.
  constexpr int kPushed = 16384, kReleased = 8192;
  int& held = held_[axis == SDL_CONTROLLER_AXIS_LEFTX ? 0 : 1];
  if (value > -kReleased && value < kReleased) held = 0;
  int direction = value >= kPushed ? 1 : value <= -kPushed ? -1 : 0;
  if (direction == 0 || direction == held) return 0;
  held = direction;
  if (axis == SDL_CONTROLLER_AXIS_LEFTX) return direction < 0 ? VK_LEFT : VK_RIGHT;
  return direction < 0 ? VK_UP : VK_DOWN;
}

}  // namespace device::sdl
