// The fixed path array that DSSound and Sound hold: a caller's path copied in,
// cut to fit.
#pragma once

#include <cwchar>

#include <device/types.h>

// Copies at most MAX_PATH - 1 characters of `source` (null reads as empty)
// and zeroes the rest of the array, so the array is always terminated.
inline void copyPath(wchar_t (&target)[MAX_PATH], const wchar_t* source) {
  wmemset(target, L'\0', MAX_PATH);
  if (source == nullptr) return;
  for (int i = 0; i < MAX_PATH - 1 && source[i] != L'\0'; ++i) target[i] = source[i];
}
