// The notification LEDs switched on and off with the LED driver's settings
// request.
#include <device/led.h>
#include <kelvara.h>

namespace {

// Only the LED number and its state are filled; the blink timing is unused.
void setLed(int led, INT state) {
  NLED_SETTINGS_INFO info{};
  info.LedNum = static_cast<UINT>(led);
  info.OffOnBlink = state;
  NLedSetDevice(NLED_SETTINGS_INFO_ID, &info);
}

}  // namespace

void startLed(int led) {
  setLed(led, 1);
}

void stopLed(int led) {
  setLed(led, 0);
}
