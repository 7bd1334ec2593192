// Device input on its way to the message queue: the backends and the input
// script hand events in here, and PeekMessageW turns them into messages.
#pragma once

#include <cstdint>

namespace device {

struct InputEvent {
  // PointerEnter: the desktop pointer came over the window (the window is
  // asked for its cursor).
  enum class Kind { Down, Move, Up, Key, FocusLost, FocusGained, Close, PointerEnter };
  Kind kind = Kind::Down;
  int x = 0;  // device screen pixels; clamped to the screen on delivery
  int y = 0;
  uint32_t key = 0;  // virtual-key code
};

// On the program's thread only.
void pushInput(const InputEvent& event);

// lParam of a mouse message: x in the low and y in the high 16 bits, both
// clamped to the screen (never negative).
intptr_t pointParam(int x, int y, int screenWidth, int screenHeight);

}  // namespace device
