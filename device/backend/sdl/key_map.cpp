// The key map: arrows as the device's arrow keys, F4 and Escape as the back
// key (115), F6/F7 and the keyboard's volume keys as the volume keys.
#include "backend/sdl/key_map.h"

#include <SDL_keycode.h>

#include <device/window.h>

namespace device::sdl {

uint32_t virtualKey(int32_t key) {
  switch (key) {
    case SDLK_LEFT:
      return VK_LEFT;
    case SDLK_UP:
      return VK_UP;
    case SDLK_RIGHT:
      return VK_RIGHT;
    case SDLK_DOWN:
      return VK_DOWN;
    case SDLK_F4:
    case SDLK_ESCAPE:
      return VK_F4;
    case SDLK_F6:
    case SDLK_VOLUMEUP:
      return VK_F6;
    case SDLK_F7:
    case SDLK_VOLUMEDOWN:
      return VK_F7;
    default:
      return 0;
  }
}

}  // namespace device::sdl
