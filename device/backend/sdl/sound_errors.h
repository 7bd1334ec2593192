// The ALSA library prints its own lines on standard error when it finds no
// sound card; the device says it once, in its own words, instead.
#pragma once

namespace device::sdl {

// Silences ALSA's error lines, for the ALSA that SDL loads (the same shared
// library). Harmless where there is no ALSA.
void quietSoundLibraries();

}  // namespace device::sdl
