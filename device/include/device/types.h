// The device's basic types, records and result codes, with the names and
// values the programs use. The platform's 32-bit types are fixed-width here:
// DWORD is uint32_t, LONG and HRESULT int32_t (never `long`, which is 64 bits
// on Linux and would turn negative results positive). Wide strings are wchar_t.
#pragma once

#include <cstdint>
#include <cwchar>

// What libdevice.so shows its programs: the platform calls and the device's
// own entry and test interface. Everything else is hidden (-fvisibility=hidden).
#define DEVICE_API __attribute__((visibility("default")))

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using UINT = uint32_t;
using INT = int32_t;
using BOOL = int32_t;
using ATOM = uint16_t;
using HRESULT = int32_t;
using COLORREF = uint32_t;  // 0x00BBGGRR
using WCHAR = wchar_t;
using LPCWSTR = const wchar_t*;
using LPWSTR = wchar_t*;
using LPCSTR = const char*;
using LPVOID = void*;
// Message parameters carry pointers and handles, so they are pointer-sized.
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Handles are opaque pointers to the device's own objects.
struct DeviceWindow;
struct DeviceInstance;
struct DeviceIcon;
struct DeviceCursor;
struct DeviceGdiObject;
struct DeviceDC;
struct DeviceModule;
using HWND = DeviceWindow*;
using HINSTANCE = DeviceInstance*;
using HMODULE = DeviceInstance*;
using HICON = DeviceIcon*;
using HCURSOR = DeviceCursor*;
using HGDIOBJ = DeviceGdiObject*;
using HBRUSH = DeviceGdiObject*;
using HBITMAP = DeviceGdiObject*;
using HFONT = DeviceGdiObject*;
using HMENU = void*;
using HDC = DeviceDC*;
using HANDLE = void*;

struct POINT {
  LONG x;
  LONG y;
};

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

struct SIZE {
  LONG cx;
  LONG cy;
};

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

using DATE = double;  // automation date: days since 30 December 1899

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);

inline constexpr bool SUCCEEDED(HRESULT hr) {
  return hr >= 0;
}
inline constexpr bool FAILED(HRESULT hr) {
  return hr < 0;
}

inline constexpr int MAX_PATH = 260;
