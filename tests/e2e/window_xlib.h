// What a test asks of the X server directly, where no command-line client
// does it: the close request a window manager's close button sends, and the
// size of the icon a window shows.
#pragma once

#include <string>

namespace xtest {

// Sends WM_DELETE_WINDOW to `window` (a decimal id, as xdotool prints it) on
// `display`; false when the display or the window cannot be reached.
bool requestClose(const std::string& display, const std::string& window);

struct IconSize {
  long width = 0;
  long height = 0;
};
// The first image of the window's _NET_WM_ICON; 0 × 0 when it has none.
IconSize iconSize(const std::string& display, const std::string& window);

}  // namespace xtest
