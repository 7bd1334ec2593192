// ALSA's error handler, set through the library SDL itself loads: SDL opens
// libasound at run time, so the device does not link it.
#include "backend/sdl/sound_errors.h"

#include <dlfcn.h>

namespace device::sdl {
namespace {

extern "C" void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void quietSoundLibraries() {
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  // Kept open for the process: ALSA holds the handler for as long as SDL
  // has the library.
  static void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!alsa) return;
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(ignoreAlsaError);
}

}  // namespace device::sdl
