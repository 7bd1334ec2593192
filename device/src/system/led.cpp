// The notification LEDs: device state, shown by the backend.
#include <device/led.h>
#include <device/testing.h>

#include <array>
#include <string>

#include "backend/backend.h"
#include "core/api_call.h"

namespace {

// Keeps an on or off state for two LEDs and passes each accepted change to the backend.
// NLedSetDevice runs setLed inside the traced call; setLed checks the whole request before it
// touches gLeds, and ledOn reads that array back for tests.
std::array<bool, 2> gLeds{};  // LED 0 and LED 1

BOOL setLed(UINT deviceId, const NLED_SETTINGS_INFO* info) {
  if (deviceId != NLED_SETTINGS_INFO_ID || !info || info->LedNum >= gLeds.size()) return FALSE;
  if (info->OffOnBlink < 0 || info->OffOnBlink > 2) return FALSE;
  // Both 1 and 2 are stored as on, so the array cannot tell them apart.
  bool on = info->OffOnBlink != 0;
  gLeds[info->LedNum] = on;
  device::backend().setLed(int(info->LedNum), on);
  return TRUE;
}

}  // namespace

BOOL NLedSetDevice(UINT deviceId, void* input) {
  auto* info = static_cast<const NLED_SETTINGS_INFO*>(input);
  return device::api::call(
      "NLedSetDevice", device::boolText, [&] { return setLed(deviceId, info); },
      [&] {
        if (!info) return device::args(deviceId, "NULL");
        return device::args(deviceId, "LedNum=" + device::decimal(info->LedNum),
                            "OffOnBlink=" + device::decimal(info->OffOnBlink));
      });
}

namespace device::testing {
bool ledOn(int led) {
  // A number outside the array reads as off.
  return led >= 0 && size_t(led) < gLeds.size() && gLeds[size_t(led)];
}
}  // namespace device::testing
