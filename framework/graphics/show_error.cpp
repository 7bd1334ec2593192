// The graphics family's failure report: a message box with no owner window,
// captioned "Error", with only an OK button.
#include <device/window.h>

#include "graphics/display_state.h"

void showError(const wchar_t* text) {
  MessageBoxW(nullptr, text, L"Error", 0);
}
