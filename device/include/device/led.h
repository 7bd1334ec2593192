// The notification LEDs (0 and 1). LED state is device state: the trace
// records every change and the SDL backend shows LED 1 beside the screen.
#pragma once

#include <device/types.h>

inline constexpr UINT NLED_SETTINGS_INFO_ID = 2;

struct NLED_SETTINGS_INFO {
  UINT LedNum;
  INT OffOnBlink;  // 0 off, 1 on, 2 blink (shown as on)
  // Blink timing: accepted, not used.
  LONG TotalCycleTime;
  LONG OnTime;
  LONG OffTime;
  INT MetaCycleOn;
  INT MetaCycleOff;
};

// With NLED_SETTINGS_INFO_ID and a NLED_SETTINGS_INFO: sets that LED. An LED
// the device lacks, another request or a bad state changes nothing (FALSE).
// Fault name "NLedSetDevice".
DEVICE_API BOOL NLedSetDevice(UINT deviceId, void* input);
