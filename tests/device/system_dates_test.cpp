// Automation dates to calendar dates on a table of known days, and the
// device's contact object that carries a birthday as such a date.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include <device/device.h>
#include <device/testing.h>

namespace {

// Checks the conversion of day-count dates to calendar fields, first on a table of known days and
// then just beyond both ends of the accepted range, and finally a contact object that hands out
// such a date. Expected holds both the table's answer and the converted result, so the two can be
// compared field by field.
struct Expected {
  int year, month, day, dayOfWeek, hour, minute, second;
};

TEST(SystemDates, ConvertsKnownDates) {
  // Whole days count from 30 December 1899 and the fraction is the time of day: 39507.75 is 29
  // February 2008 at 0.75 * 24 = 18:00. For -1.25 the day is -1, 29 December, and the time is
  // still 0.25 of a day, 06:00.
  struct Case {
    DATE date;
    Expected when;
  } cases[] = {
      {0.0, {1899, 12, 30, 6, 0, 0, 0}},
      {1.0, {1899, 12, 31, 0, 0, 0, 0}},
      {2.0, {1900, 1, 1, 1, 0, 0, 0}},
      {36526.0, {2000, 1, 1, 6, 0, 0, 0}},
      {39507.75, {2008, 2, 29, 5, 18, 0, 0}},
      {40179.5, {2010, 1, 1, 5, 12, 0, 0}},
      {40179.0 + (13 * 3600 + 14 * 60 + 15) / 86400.0, {2010, 1, 1, 5, 13, 14, 15}},
      {0.999999999, {1899, 12, 31, 0, 0, 0, 0}},  // rounds to the next midnight
      {-0.5, {1899, 12, 30, 6, 12, 0, 0}},        // the fraction is the time whatever the sign
      {-1.25, {1899, 12, 29, 5, 6, 0, 0}},
      {-1.75, {1899, 12, 29, 5, 18, 0, 0}},
      {-657434.0, {100, 1, 1, 5, 0, 0, 0}},
      {2958465.0, {9999, 12, 31, 5, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    SYSTEMTIME t{};
    // A non-zero start value proves that the conversion itself clears the milliseconds.
    t.wMilliseconds = 77;
    ASSERT_EQ(VariantTimeToSystemTime(c.date, &t), TRUE);
    Expected got{t.wYear, t.wMonth, t.wDay, t.wDayOfWeek, t.wHour, t.wMinute, t.wSecond};
    EXPECT_EQ(std::tie(got.year, got.month, got.day, got.dayOfWeek, got.hour, got.minute, got.second),
              std::tie(c.when.year, c.when.month, c.when.day, c.when.dayOfWeek, c.when.hour, c.when.minute,
                       c.when.second));
    EXPECT_EQ(t.wMilliseconds, 0);
  }
}

TEST(SystemDates, RefusesDatesOutsideTheCalendar) {
  SYSTEMTIME t{};
  // The two finite values lie one day outside the first and last dates accepted above. NaN
  // compares false with both limits, so it is a case of its own.
  for (DATE date : {-657435.0, 2958466.0, double(NAN), double(INFINITY), -double(INFINITY)})
    EXPECT_EQ(VariantTimeToSystemTime(date, &t), FALSE);
  EXPECT_EQ(VariantTimeToSystemTime(1.0, nullptr), FALSE);
}

TEST(SystemContacts, ContactGivesItsBirthdayThroughItsFirstProperty) {
  device::testing::Session session;
  IContact* contact = device::createContact(39507.0);
  DATE birthday = 0;
  ASSERT_EQ(contact->get_Birthday(&birthday), S_OK);
  EXPECT_EQ(birthday, 39507.0);
  UINT count = 0;
  EXPECT_EQ(contact->GetTypeInfoCount(&count), E_NOTIMPL);
  device::testing::failNext("get_Birthday", E_FAIL);
  EXPECT_EQ(contact->get_Birthday(&birthday), E_FAIL);

  // QueryInterface adds a reference to the same object, so releasing the first pointer leaves 1
  // and releasing the second leaves 0.
  IContact* again = nullptr;
  ASSERT_EQ(contact->QueryInterface(IID_IContact, reinterpret_cast<void**>(&again)), S_OK);
  EXPECT_EQ(contact->Release(), 1u);
  EXPECT_EQ(again->Release(), 0u);
}

}  // namespace
