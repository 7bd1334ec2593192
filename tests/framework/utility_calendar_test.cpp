// The calendar, ordering and geometry helpers: leap years, month lengths,
// stepping dates, the date orderings, file-name order and the point-in-box test.
#include <climits>
#include <tuple>
#include <utility>

#include <device/contacts.h>
#include <device/testing.h>
#include <gtest/gtest.h>
#include <kelvara.h>

namespace {

// Hours and smaller parts are filled so that a test sees them left alone.
SYSTEMTIME date(int year, int month, int day, int dayOfWeek = 0) {
  // The braces fill SYSTEMTIME in its declared order, where wDayOfWeek stands between wMonth and
  // wDay, so the weekday goes in before the day although the parameters run the other way. The
  // casts are needed because braces refuse to narrow an int to a WORD.
  return SYSTEMTIME{static_cast<WORD>(year),
                    static_cast<WORD>(month),
                    static_cast<WORD>(dayOfWeek),
                    static_cast<WORD>(day),
                    13,
                    14,
                    15,
                    16};
}

// Checks all eight fields: the four a step may change against the arguments, the other four
// against the constants that date() fills in, so both places must change together. The fields are
// unsigned 16-bit, so a value that went below zero is expected as 65534, not as -2.
void expectDate(const SYSTEMTIME& t, int year, int month, int day, int dayOfWeek) {
  EXPECT_EQ(t.wYear, year);
  EXPECT_EQ(t.wMonth, month);
  EXPECT_EQ(t.wDay, day);
  EXPECT_EQ(t.wDayOfWeek, dayOfWeek);
  EXPECT_EQ(t.wHour, 13);
  EXPECT_EQ(t.wMinute, 14);
  EXPECT_EQ(t.wSecond, 15);
  EXPECT_EQ(t.wMilliseconds, 16);
}

// The rows at zero and below pin the sign behaviour of the remainder: -4 % 4 is 0, so year -4 is
// leap, while -100 % 400 is -100, not 0, so year -100 is an ordinary century.
TEST(Calendar, LeapYearFollowsTheGregorianRule) {
  struct Case {
    int year;
    bool leap;
  } cases[] = {{2000, true}, {1900, false}, {2100, false}, {2008, true}, {2009, false},
               {0, true},    {-4, true},    {-100, false}, {-400, true}, {-3, false}};
  for (const Case& c : cases) EXPECT_EQ(LeapYear(c.year), c.leap) << c.year;
}

TEST(Calendar, MonthDaysForEveryMonthAndOutOfRange) {
  // Lengths for a common year, indexed by month - 1; February's leap cases are checked separately
  // below.
  const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int month = 1; month <= 12; ++month) EXPECT_EQ(MonthDays(month, 2009), lengths[month - 1]) << month;
  EXPECT_EQ(MonthDays(2, 2008), 29);
  EXPECT_EQ(MonthDays(2, 1900), 28);
  EXPECT_EQ(MonthDays(2, 2000), 29);
  // A month outside 1 to 12 answers 30 instead of failing. The two extremes of int would expose a
  // table lookup or a subtraction done before the range check.
  for (int month : {0, 13, -1, INT_MIN, INT_MAX}) EXPECT_EQ(MonthDays(month, 2009), 30) << month;
}

// One row of a stepping table: the start, the days to add and the four fields expected afterwards.
// The one-day test does not pass `days` on.
struct Step {
  SYSTEMTIME from;
  int days;
  int year, month, day, dayOfWeek;
};

TEST(Calendar, IncreaseDayByOneRollsMonthYearAndWeek) {
  // The weekday is carried on from the field, not worked out from the date, so the rows may hold
  // weekdays the real calendar did not have. It runs from 0 to 6: 28 February 2009 as day 6 steps
  // to 1 March as day 0.
  const Step steps[] = {
      {date(2009, 12, 31, 4), 1, 2010, 1, 1, 5},  {date(2008, 2, 28, 4), 1, 2008, 2, 29, 5},
      {date(2008, 2, 29, 5), 1, 2008, 3, 1, 6},   {date(2009, 2, 28, 6), 1, 2009, 3, 1, 0},
      {date(2009, 4, 30, 2), 1, 2009, 5, 1, 3},   {date(2009, 5, 30, 1), 1, 2009, 5, 31, 2},
      {date(2009, 11, 30, 1), 1, 2009, 12, 1, 2},  // into December, still the same year
  };
  for (const Step& s : steps) {
    SYSTEMTIME t = s.from;
    IncreaseDay(&t);
    SCOPED_TRACE(testing::Message() << s.from.wYear << "-" << s.from.wMonth << "-" << s.from.wDay);
    expectDate(t, s.year, s.month, s.day, s.dayOfWeek);
  }
}

// The days are added first, then the starting month's length is taken off at most once. 25
// November + 10 gives 35, less 30 is 5 December, and weekday 3 + 10 = 13 leaves 6 after dividing
// by 7.
TEST(Calendar, IncreaseDayByNWrapsOnceWithTheStartingMonthsLength) {
  const Step steps[] = {
      {date(2009, 1, 30, 5), 3, 2009, 2, 2, 1},
      {date(2009, 12, 31, 4), 1, 2010, 1, 1, 5},
      {date(2009, 11, 25, 3), 10, 2009, 12, 5, 6},
      {date(2009, 3, 5, 4), 0, 2009, 3, 5, 4},
      {date(2009, 3, 5, 4), 10, 2009, 3, 15, 0},
      {date(2009, 3, 5, 1), 10, 2009, 3, 15, 4},
      {date(2008, 2, 28, 4), 1, 2008, 2, 29, 5},
      // Measured with January's 31 days, the step lands on a 29 February that
      // 2009 does not have: callers keep n within the bounds that avoid this.
      {date(2009, 1, 31, 6), 29, 2009, 2, 29, 0},
  };
  for (const Step& s : steps) {
    SYSTEMTIME t = s.from;
    IncreaseDay(&t, s.days);
    SCOPED_TRACE(testing::Message() << s.from.wMonth << "-" << s.from.wDay << " + " << s.days);
    expectDate(t, s.year, s.month, s.day, s.dayOfWeek);
  }
}

// Holds the two overloads together: whoever changes the rollover in one must change it in the
// other. The year 2008 is leap, so the steps from 28 to 29 February and from 29 February to 1
// March are both covered.
TEST(Calendar, IncreaseDayByOneAndByNAgreeOnOneDay) {
  for (int month = 1; month <= 12; ++month) {
    for (int day : {1, 15, 27, 28, 29, 30, 31}) {
      // Skips days the month does not have, such as 30 February, for which the overloads need not
      // agree.
      if (day > MonthDays(month, 2008)) continue;
      SYSTEMTIME one = date(2008, month, day, 3);
      SYSTEMTIME n = one;
      IncreaseDay(&one);
      IncreaseDay(&n, 1);
      // std::tie compares the four stepped fields in one go, as tuples of references.
      EXPECT_EQ(std::tie(one.wYear, one.wMonth, one.wDay, one.wDayOfWeek),
                std::tie(n.wYear, n.wMonth, n.wDay, n.wDayOfWeek))
          << month << "-" << day;
    }
  }
}

TEST(Calendar, IncreaseDayOutsideItsBoundsStaysDefined) {
  // No check of n: the result need not be a date, but the arithmetic is
  // defined for every n (the sanitizer run proves no overflow) and no field
  // besides the four is touched.
  for (int days : {-1, -31, 31, 400, INT_MAX, INT_MIN}) {
    // The loop variable is a copy, so each step starts from a fresh date. The starts include the
    // largest year the field holds and a date whose month and day are both 0.
    for (SYSTEMTIME t :
         {date(2009, 3, 5, 0), date(2009, 12, 31, 6), date(65535, 12, 31, 6), date(2009, 0, 0, 0)}) {
      IncreaseDay(&t, days);
      EXPECT_EQ(t.wHour, 13) << days;
      EXPECT_EQ(t.wMilliseconds, 16) << days;
    }
  }
  // The formula's answers, the new day compared as the 16-bit field it becomes.
  const Step steps[] = {
      // day 4, smaller than 5, so a month on
      {date(2009, 3, 5, 4), -1, 2009, 4, 4, 3},
      // day -2 is stored as 65534, not smaller than 3: the month stays
      {date(2009, 3, 3, 4), -5, 2009, 3, 65534, 65535},
  };
  // The weekday follows the same storage rule as the day: in the second row 4 - 5 is -1, its
  // remainder by 7 stays -1, and the field keeps it as 65535.
  for (const Step& s : steps) {
    SYSTEMTIME t = s.from;
    IncreaseDay(&t, s.days);
    SCOPED_TRACE(testing::Message() << s.from.wMonth << "-" << s.from.wDay << " + " << s.days);
    expectDate(t, s.year, s.month, s.day, s.dayOfWeek);
  }
}

TEST(Calendar, IncreaseDayWrapsTheYearFieldAt16Bits) {
  // 65535 + 1 does not fit in a WORD, so the year comes back as 0 while month, day and weekday
  // roll as usual.
  SYSTEMTIME t = date(65535, 12, 31, 0);
  IncreaseDay(&t);
  expectDate(t, 0, 1, 1, 1);
}

// The relation is "not later than": equal dates answer true. That makes it no strict ordering,
// which std::sort and the ordered containers demand of a comparator.
TEST(Ordering, DateBeforeComparesYearMonthDayOnly) {
  struct Case {
    SYSTEMTIME a, b;
    bool before;
  } cases[] = {
      {date(2009, 5, 5), date(2009, 5, 5), true},    {date(2008, 12, 31), date(2009, 1, 1), true},
      {date(2009, 1, 1), date(2008, 12, 31), false}, {date(2009, 4, 30), date(2009, 5, 1), true},
      {date(2009, 5, 1), date(2009, 4, 30), false},  {date(2009, 5, 4), date(2009, 5, 5), true},
      {date(2009, 5, 6), date(2009, 5, 5), false},   {date(2010, 1, 1), date(2009, 12, 31), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateBefore(&c.a, &c.b), c.before) << c.a.wYear << "-" << c.a.wMonth << "-" << c.a.wDay << " / "
                                                << c.b.wYear << "-" << c.b.wMonth << "-" << c.b.wDay;
  }
  // The same day at 1 and at 23 o'clock answers true both ways round, so the hour cannot break a
  // tie.
  SYSTEMTIME morning = date(2009, 5, 5), evening = date(2009, 5, 5);
  morning.wHour = 1;
  evening.wHour = 23;
  EXPECT_TRUE(DateBefore(&morning, &evening));
  EXPECT_TRUE(DateBefore(&evening, &morning));
}

// Only the pair of December and January is turned round: 31 December comes before 1 January, yet 1
// November does not, and 30 November still comes before 1 December. Equal days answer true.
TEST(Ordering, BeforeInYearTurnsDecemberIntoJanuary) {
  struct Case {
    int aMonth, aDay, bMonth, bDay;
    bool before;
  } cases[] = {
      {12, 31, 1, 1, true}, {1, 1, 12, 31, false}, {11, 1, 1, 1, false}, {3, 5, 3, 5, true},
      {3, 5, 3, 4, false},  {2, 28, 3, 1, true},   {3, 1, 2, 28, false}, {11, 30, 12, 1, true},
  };
  for (const Case& c : cases) {
    // Years play no part: a later year does not change the answer.
    SYSTEMTIME a = date(2011, c.aMonth, c.aDay), b = date(2009, c.bMonth, c.bDay);
    EXPECT_EQ(BeforeInYear(&a, &b), c.before)
        << c.aMonth << "-" << c.aDay << " / " << c.bMonth << "-" << c.bDay;
  }
}

// November before December and December before January do not give November before January, so a
// sort by this relation may depend on the input order when a list spans all three months.
TEST(Ordering, BeforeInYearIsNotTransitiveAcrossTheTurnOfTheYear) {
  const SYSTEMTIME november = date(2009, 11, 15), december = date(2009, 12, 15), january = date(2010, 1, 15);
  EXPECT_TRUE(BeforeInYear(&november, &december));
  EXPECT_TRUE(BeforeInYear(&december, &january));
  EXPECT_FALSE(BeforeInYear(&november, &january));
}

TEST(Ordering, ContactBeforeComparesBirthdaysWithinTheYear) {
  device::testing::Session session;
  // Automation dates: days since 30 December 1899; the fraction is the hour.
  IContact* dec31of1980 = device::createContact(29586.75);
  IContact* jan1of1990 = device::createContact(32874);
  IContact* mar5of1975 = device::createContact(27458);
  // The half is noon on 5 March 2001. The rows below expect true both ways against 5 March 1975,
  // so neither the hour nor the birth year counts.
  IContact* mar5of2001 = device::createContact(36955.5);
  IContact* mar4of1999 = device::createContact(36223);
  IContact* nov1of1985 = device::createContact(31352);
  struct Case {
    IContact* a;
    IContact* b;
    bool before;
  } cases[] = {
      {dec31of1980, jan1of1990, true}, {jan1of1990, dec31of1980, false}, {mar5of1975, mar5of2001, true},
      {mar5of2001, mar5of1975, true},  {mar5of1975, mar4of1999, false},  {mar4of1999, mar5of1975, true},
      {nov1of1985, jan1of1990, false},
  };
  // The pointer difference prints the row's index, since contacts have no short text to show.
  for (const Case& c : cases) EXPECT_EQ(contactBefore(c.a, c.b), c.before) << &c - cases;
  // A birthday that cannot be read counts as month 0, before every real one:
  // 5 March, read, would come after 1 January.
  ASSERT_FALSE(contactBefore(mar5of1975, jan1of1990));
  // The failure hits the next birthday read, which has to be the first argument's: were January's
  // lost instead, March would be compared with month 0 and the answer would stay false.
  device::testing::failNext("get_Birthday", E_FAIL);
  EXPECT_TRUE(contactBefore(mar5of1975, jan1of1990));
  EXPECT_TRUE(contactBefore(nullptr, jan1of1990));
  for (IContact* contact : {dec31of1980, jan1of1990, mar5of1975, mar5of2001, mar4of1999, nov1of1985})
    contact->Release();
}

// Names without an extension form the first group, and each group is in alphabetical order: "abc"
// precedes "a.txt" although '.' sorts before 'b'. A leading dot counts as an extension, an empty
// name has none, and equal names answer false.
TEST(Ordering, StringBeforePutsNamesWithoutExtensionFirst) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    bool before;
  } cases[] = {
      {L"Music", L"a.txt", true},        {L"a.txt", L"Music", false}, {L"a.txt", L"b.txt", true},
      {L"b.txt", L"a.txt", false},       {L"a.txt", L"a.txt", false}, {L"Music", L"Zeta", true},
      {L"Zeta", L"Music", false},        {L"abc", L"a.txt", true},    {L"", L"a.txt", true},
      {L".txt", L"Music", false},        {L"a.mpeg", L"z.txt", true}, {L"song.aac", L"intro.aac", false},
      {L"track1.txt", L"track1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(stringBefore(c.a, c.b), c.before) << c.a << " / " << c.b;
}

TEST(Geometry, InsideBoxIncludesEveryEdge) {
  struct Case {
    int px, py;
    bool inside;
  } cases[] = {{10, 20, true},  {40, 60, true},  {25, 40, true},  {9, 20, false},
               {41, 20, false}, {10, 19, false}, {10, 61, false}, {40, 61, false}};
  // The box is given as corner and size, so its far edges are 10 + 30 = 40 and 20 + 40 = 60, both
  // inside: x = 40 is in, x = 41 is out.
  for (const Case& c : cases)
    EXPECT_EQ(insideBox(c.px, c.py, 10, 20, 30, 40), c.inside) << c.px << "," << c.py;
}

TEST(Geometry, InsideBoxOfNoSizeHoldsOnlyItsCorner) {
  EXPECT_TRUE(insideBox(5, 7, 5, 7, 0, 0));
  // The four direct neighbours of the corner, each one step away along a single axis.
  for (auto [px, py] : {std::pair{6, 7}, {4, 7}, {5, 8}, {5, 6}}) EXPECT_FALSE(insideBox(px, py, 5, 7, 0, 0));
}

TEST(Geometry, InsideBoxAtTheEdgesOfInt) {
  // The far edge, INT_MAX - 1 + 10, does not fit in an int. A plain int sum would overflow, which
  // is undefined, and typically turn negative and shut this point out.
  EXPECT_TRUE(insideBox(INT_MAX, INT_MAX, INT_MAX - 1, INT_MAX - 1, 10, 10));
  EXPECT_FALSE(insideBox(INT_MIN, 0, INT_MIN + 1, 0, 5, 5));
}

}  // namespace
