// Diagnostics: values shown in "Notification" message boxes, and the folder
// of the running program.
#include <cstdio>
#include <cstdlib>

#include <device/files.h>
#include <device/window.h>
#include <kelvara.h>

namespace {

constexpr int kNumberText = 20;

void showNotification(const wchar_t* text) {
  MessageBoxW(nullptr, text, L"Notification", MB_OK);
}

}  // namespace

void Display(const wchar_t* text) {
  showNotification(text);
}

void Display(int number) {
  wchar_t text[kNumberText];
  wsprintfW(text, L"%d", number);
  showNotification(text);
}

void Display(double number) {
  // "%f" of a large value is longer than the buffer: it is cut to fit.
  char narrow[kNumberText];
  snprintf(narrow, sizeof narrow, "%f", number);
  wchar_t text[kNumberText] = {};
  if (mbstowcs(text, narrow, kNumberText) == static_cast<size_t>(-1)) text[0] = L'\0';
  showNotification(text);
}

void Display(wchar_t character) {
  const wchar_t text[2] = {character, L'\0'};
  showNotification(text);
}

void getAppDir(wchar_t* dir) {
  // The executable's own file, not this library's; an empty name if the
  // system cannot tell.
  if (GetModuleFileNameW(nullptr, dir, MAX_PATH) == 0) dir[0] = L'\0';
  int last = 0;
  for (int i = 0; i < MAX_PATH - 1 && dir[i] != L'\0'; ++i) {
    if (dir[i] == L'\\' || dir[i] == L'/') last = i;
  }
  dir[last + 1] = L'\0';
}
