// The desktop keyboard as the device's keys: virtual-key codes for SDL keys,
// with the config file's key lines taking precedence over the built-in map.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <device/options.h>

namespace device::sdl {

// 0 for a key the device does not have.
uint32_t virtualKey(int32_t sdlKeycode);

// The SDL key code of a key name as SDL spells it ("A", "Space", "Keypad 4");
// 0 when SDL knows no key by that name.
int32_t desktopKeyCode(std::string_view name);

class KeyMap {
 public:
  KeyMap() = default;
  // Bindings whose names SDL does not know are left out.
  explicit KeyMap(const std::vector<KeyBinding>& bindings);
  uint32_t virtualKey(int32_t sdlKeycode) const;
  // The config file gave this key a meaning of its own.
  bool bound(int32_t sdlKeycode) const { return bound_.count(sdlKeycode) != 0; }

 private:
  std::unordered_map<int32_t, uint32_t> bound_;
};

}  // namespace device::sdl
