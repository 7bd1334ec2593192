// Opening a document or starting a program. Never through a shell: a
// document opens with xdg-open, an executable file is started directly with
// its parameters split into an argument vector.
#pragma once

#include <device/types.h>
#include <device/window.h>  // SW_SHOW

inline constexpr DWORD SEE_MASK_FLAG_NO_UI = 0x00000400;  // the device never shows error UI anyway

struct SHELLEXECUTEINFO {
  DWORD cbSize;  // 60 (the record's size on the device) or sizeof(SHELLEXECUTEINFO)
  ULONG fMask;
  HWND hwnd;
  LPCWSTR lpVerb;        // "open" or null
  LPCWSTR lpFile;        // a device path, or a URL
  LPCWSTR lpParameters;  // split as the device's command lines are: blanks separate,
                         // double quotes group, \" is a literal quote
  LPCWSTR lpDirectory;   // working folder (a device path) of the started program, or null
  int nShow;
  HINSTANCE hInstApp;  // not filled
};
using LPSHELLEXECUTEINFO = SHELLEXECUTEINFO*;

// TRUE when the program (or xdg-open for a document) was started; does not
// wait for it and keeps no handle. FALSE for a missing file, another verb or
// a bad record. Fault name "ShellExecuteEx".
DEVICE_API BOOL ShellExecuteEx(SHELLEXECUTEINFO* info);
