// Xlib's default error handler ends the process. SDL's X11 driver wakes its
// own waiting event loop by sending an event to its window over a second
// connection; when the window is destroyed right after, the server may take
// the destroy first and answer that wake-up with BadWindow, which would end a
// program closing normally with status 1, from inside SDL_Quit.
#pragma once

namespace device::sdl {

// Drops that error (BadWindow for a SendEvent, and for a TranslateCoords of
// a window a window manager moved as it went) and hands every other to
// the handler before. Called before SDL_Init, so SDL's own handler passes
// errors on to it and SDL_Quit puts it back; nothing without Xlib.
void dropWakeupErrors();

}  // namespace device::sdl
