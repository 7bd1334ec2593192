// The shell's image loader: .bmp (1, 4, 8, 24 and 32 bits) and .jpg
// (baseline and progressive) into a GDI bitmap in the display's format.
#pragma once

#include <device/types.h>

// A bitmap of the picture at its own size, owned by the caller (DeleteObject),
// or null for a missing, truncated or corrupt file. `file` is a device path.
DEVICE_API HBITMAP SHLoadImageFile(LPCWSTR file);
