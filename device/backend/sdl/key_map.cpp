// The key map: arrows as the device's arrow keys, F4 and Escape as the back
// key (115), F6/F7 and the keyboard's volume keys as the volume keys; the
// config file's bindings over them.
#include "backend/sdl/key_map.h"

#include <SDL_keyboard.h>
#include <SDL_keycode.h>

#include <string>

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

int32_t desktopKeyCode(std::string_view name) {
  if (name.empty()) return SDLK_UNKNOWN;
  return SDL_GetKeyFromName(std::string(name).c_str());
}

KeyMap::KeyMap(const std::vector<KeyBinding>& bindings) {
  for (const KeyBinding& b : bindings)
    if (int32_t code = desktopKeyCode(b.desktopKey)) bound_[code] = b.virtualKey;
}

uint32_t KeyMap::virtualKey(int32_t sdlKeycode) const {
  auto it = bound_.find(sdlKeycode);
  return it != bound_.end() ? it->second : sdl::virtualKey(sdlKeycode);
}

}  // namespace device::sdl
