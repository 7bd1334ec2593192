// The message box the device draws itself, when the desktop's own cannot be
// shown: painted over a copy of the device screen, the way the phone draws
// one, in the device's typeface.
#pragma once

#include <SDL.h>

#include <string_view>

#include "backend/sdl/message_box_layout.h"

namespace device::sdl {

// A new surface of `screen`'s size and format: the screen with the box over
// it, and the box's layout (for finding the OK button). Null when there is
// no font to write with or no memory; the caller frees it.
SDL_Surface* messageBoxPicture(SDL_Surface* screen, std::string_view caption, std::string_view text,
                               MessageBoxLayout& layout);

}  // namespace device::sdl
