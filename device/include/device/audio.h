// Simple sounds and the wave-out volume. Both go through the device mixer
// (44.1 kHz stereo) with the media graph; the volume word scales everything.
#pragma once

#include <device/types.h>

using MMRESULT = UINT;
using HWAVEOUT = void*;

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;

inline constexpr DWORD SND_ASYNC = 0x0001;      // return while the sound plays
inline constexpr DWORD SND_NODEFAULT = 0x0002;  // an unplayable sound stays silent

// Plays the sound file `name` (a device path), replacing the sound
// that plays; returns at once. A null name stops the sound. FALSE when the
// file cannot be played (then nothing is heard: the device has no default
// sound). Fault name "PlaySound".
DEVICE_API BOOL PlaySound(LPCWSTR name, HMODULE module, DWORD flags);

// The volume word of wave-out device 0 (the only one; pass 0): low 16 bits the
// left channel, high 16 bits the right, 0x0000 silent to 0xFFFF full. Kept in
// the device home across runs; full volume when never set.
// Fault names "waveOutGetVolume", "waveOutSetVolume".
DEVICE_API MMRESULT waveOutGetVolume(HWAVEOUT device, DWORD* volume);
DEVICE_API MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume);
