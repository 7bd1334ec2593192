// Files and formatted text: the program's wide-character paths opened on
// Linux, and a wsprintfW-style formatter that never writes past its buffer.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

#include <device/types.h>

// Opens a device path with a wide mode (L"r", L"w", L"rb" ...). Reading
// opens the file of the first layer that holds it; writing ("w", "wx")
// creates the file in the device's storage; appending or updating ("a",
// "r+", "a+") copies a file that only a read-only layer holds up into storage
// first. The C library's wide-character stream functions work on the
// returned stream. Null when the file cannot be opened or the path climbs
// above the device's root.
DEVICE_API FILE* _wfopen(const wchar_t* path, const wchar_t* mode);

// Formats into `buffer` of `size` wide characters with the platform's rules:
// %s and %ls take a wide string, %hs and %S a narrow one, %c a wide
// character, %d %i %u %x %X (with l or h) integers, with flags - 0 + space #,
// width and precision (also *). No floating point. The result is always
// zero-terminated and cut to size - 1 characters; returns the characters
// written without the terminator (0 for a null buffer or size 0). A null
// string argument is written as (null).
DEVICE_API int wvnsprintfW(LPWSTR buffer, int size, LPCWSTR format, va_list arguments);
DEVICE_API int wnsprintfW(LPWSTR buffer, int size, LPCWSTR format, ...);

// The platform's wsprintfW, bounded by the array it is given.
template <size_t N, typename... Arguments>
int wsprintfW(wchar_t (&buffer)[N], LPCWSTR format, Arguments... arguments) {
  static_assert(N <= 0x7FFFFFFF, "buffer too large");
  return wnsprintfW(buffer, static_cast<int>(N), format, arguments...);
}
