// The notification LEDs: requests for LEDs 0 and 1 change the device state
// and are traced; anything else changes nothing.
#include <gtest/gtest.h>

#include <device/device.h>
#include <device/testing.h>

namespace {

// Drives NLedSetDevice and checks its return value, the LED state the device then reports and the
// trace it keeps. setLed fills a zeroed settings record and passes it on, with the request number
// as a default argument so that a table row can send a different one. A Session comes first in
// both tests, and LED state carries over from call to call within it.
BOOL setLed(UINT led, INT state, UINT request = NLED_SETTINGS_INFO_ID) {
  NLED_SETTINGS_INFO info{};
  info.LedNum = led;
  info.OffOnBlink = state;
  return NLedSetDevice(request, &info);
}

TEST(SystemLed, RequestsChangeOnlyTheLedsTheDeviceHas) {
  device::testing::Session session;
  struct Case {
    UINT led;
    INT state;
    UINT request;
    BOOL result;
    bool led0, led1;
  } cases[] = {
      {1, 1, NLED_SETTINGS_INFO_ID, TRUE, false, true},  {0, 2, NLED_SETTINGS_INFO_ID, TRUE, true, true},
      {2, 0, NLED_SETTINGS_INFO_ID, FALSE, true, true},  {1, 0, 1, FALSE, true, true},
      {1, 7, NLED_SETTINGS_INFO_ID, FALSE, true, true},  {1, 0, NLED_SETTINGS_INFO_ID, TRUE, true, false},
      {0, 0, NLED_SETTINGS_INFO_ID, TRUE, false, false},
  };
  // The rows share one session, so led0 and led1 are the state after all rows so far. Row two sets
  // LED 0 with state 2, which counts as on; the three refused rows after it must leave both LEDs
  // on.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "LED " << c.led << " state " << c.state << " request " << c.request);
    EXPECT_EQ(setLed(c.led, c.state, c.request), c.result);
    EXPECT_EQ(device::testing::ledOn(0), c.led0);
    EXPECT_EQ(device::testing::ledOn(1), c.led1);
  }
  EXPECT_EQ(NLedSetDevice(NLED_SETTINGS_INFO_ID, nullptr), FALSE);
  EXPECT_FALSE(device::testing::ledOn(2));
}

TEST(SystemLed, TraceRecordsEveryRequest) {
  device::testing::Session session;
  device::testing::startTrace();
  device::testing::clearTrace();
  setLed(1, 1);
  setLed(1, 0);
  setLed(5, 1);
  EXPECT_EQ(device::testing::traceCalls("NLedSetDevice"),
            (std::vector<std::string>{"NLedSetDevice(2, LedNum=1, OffOnBlink=1) -> TRUE",
                                      "NLedSetDevice(2, LedNum=1, OffOnBlink=0) -> TRUE",
                                      "NLedSetDevice(2, LedNum=5, OffOnBlink=1) -> FALSE"}));
}

}  // namespace
