// The notification LEDs: device state, shown by the backend.
#include <device/led.h>

#include <array>
#include <string>

#include "backend/backend.h"
#include "core/trace.h"

namespace {

std::array<bool, 2> gLeds{};  // LED 0 and LED 1

BOOL finish(const std::string& args, BOOL result) {
  if (device::tracing()) device::traceCall("NLedSetDevice", args, device::boolText(result));
  return result;
}

}  // namespace

BOOL NLedSetDevice(UINT deviceId, void* input) {
  auto* info = static_cast<const NLED_SETTINGS_INFO*>(input);
  std::string args;
  if (device::tracing())
    args = std::to_string(deviceId) + (info ? ", LedNum=" + std::to_string(info->LedNum) +
                                                  ", OffOnBlink=" + std::to_string(info->OffOnBlink)
                                            : ", NULL");
  if (auto f = device::fault("NLedSetDevice")) return finish(args, BOOL(*f));
  if (deviceId != NLED_SETTINGS_INFO_ID || !info || info->LedNum >= gLeds.size()) return finish(args, FALSE);
  if (info->OffOnBlink < 0 || info->OffOnBlink > 2) return finish(args, FALSE);
  bool on = info->OffOnBlink != 0;
  gLeds[info->LedNum] = on;
  device::backend().setLed(int(info->LedNum), on);
  return finish(args, TRUE);
}

namespace device {
bool ledOn(int led) {
  return led >= 0 && size_t(led) < gLeds.size() && gLeds[size_t(led)];
}
}  // namespace device
