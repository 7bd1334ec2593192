// The chart reader on small chart texts: events with their letters and
// ticks, or the ordering error and its tick.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "chart.h"

namespace {

// "L250 R500 !850": the events in order, then "!" and the error's tick.
std::string describe(const ChartReadResult& result) {
  std::string out;
  for (const ChartEvent& event : result.events) {
    // The blank goes in front of each event except the first, so the text compares exactly with a
    // plain literal.
    if (!out.empty()) out += ' ';
    out += static_cast<char>(event.letter);
    out += std::to_string(event.tick);
  }
  // The separator is checked again here because an error can come with no events before it: "L 0"
  // gives just "!0".
  if (result.orderError) {
    if (!out.empty()) out += ' ';
    out += '!' + std::to_string(result.errorTick);
  }
  return out;
}

// The const_cast only satisfies fmemopen's non-const parameter; mode "r" does not write to the
// text. The stream reads from the caller's string, so it is closed before this returns.
std::string readText(const std::string& text) {
  // fmemopen refuses a zero-sized buffer, so an empty chart reads from /dev/null.
  std::FILE* file = text.empty() ? std::fopen("/dev/null", "r")
                                 : fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  EXPECT_NE(file, nullptr);
  std::string described = describe(readChart(file));
  std::fclose(file);
  return described;
}

// The chart is a std::string so that a case can build a comment of an exact length from repeated
// characters.
struct Case {
  const char* what;
  std::string chart;
  const char* expected;
};

void expectAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(readText(c.chart), c.expected) << c.what;
}

// Relative times add to the event before: R is 250 + 250 = 500, v is 750 + 0, and the second L is
// 800 + 100 = 900. R 850 then lies before 900, so reading ends there and M 2000 is not listed.
TEST(Chart, WorkedExampleReadsUpToTheOrderError) {
  expectAll({{"example", "# a small chart\nL 250\nR +250\nM 750\nv\t+0\nX 800\nL +100\nR 850\nM 2000\n",
              "L250 R500 M750 v750 X800 L900 !850"}});
}

// An absolute time must be greater than the previous one, which counts as 0 at the start, so "L 0"
// fails. A relative time has no such check: +0 repeats a time and +-200 goes back from 500 to 300,
// after which 400 is in order but 300 is not.
TEST(Chart, AbsoluteAndRelativeTimes) {
  expectAll({
      {"first event at 0 is out of order", "L 0\n", "!0"},
      {"first event at +0 is accepted", "L +0\n", "L0"},
      {"+0 shares the previous time", "L 100\nR +0\nM +0\n", "L100 R100 M100"},
      {"negative relative time moves back", "L 500\nR +-200\nM 400\n", "L500 R300 M400"},
      {"absolute compared with the previous event only", "L 500\nR +-200\nM 300\n", "L500 R300 !300"},
      {"letter directly followed by +", "L+5\n", "L5"},
      {"blanks on both sides of +", "L + 5\n", "L5"},
      {"letter directly followed by digits", "L5\n", "L5"},
      {"tabs before the time", "L\t\t7\n", "L7"},
      {"time on the next line", "L\n7\n", "L7"},
      {"events separated by blanks only", "L 100 R 200 M +5", "L100 R200 M205"},
      {"indentation after an event", "L 100\n    R 200\n\t\tM +5\n\n\n  v 300", "L100 R200 M205 v300"},
      {"other letters move the time only", "x 100\nL +5\n", "x100 L105"},
  });
}

TEST(Chart, CommentsEmptyLinesAndEnds) {
  // A comment takes at most 259 characters after the '#', its line feed included. With 258 the
  // line feed still fits; with 259 the M that follows starts an event; with 299 the leftover c's
  // are read as a letter without a number.
  std::string body259(259, 'c');
  expectAll({
      {"empty file", "", ""},
      {"comments only", "# one\n#two\n#\n", ""},
      {"empty lines only", "\n\n\n", ""},
      {"comment after an event", "L 100 # hit it\nR 200#again\n", "L100 R200"},
      {"letter at the end with nothing after it", "L 100\nR", "L100"},
      {"letter at the end with blanks after it", "L 100\nR \t ", "L100"},
      {"comment of 258 characters and its line feed", "#" + std::string(258, 'c') + "\nL 5\n", "L5"},
      {"text after 259 comment characters starts a new item", "#" + body259 + "M 40\n", "M40"},
      {"300-character comment", "#" + std::string(299, 'c') + "\nL 5\n", "!0"},
      {"CR LF line ends", "# c\r\nL 100\r\n\r\nR +50\r\n", "L100 R150"},
      {"CR LF counts as one character in a comment", "#" + std::string(258, 'c') + "\r\nL 5\r\n", "L5"},
  });
}

// A time that cannot be read fails with the previous event's tick, even after '+'. The indented
// cases get here because a blank that follows a comment or an empty line is itself taken as the
// letter, which leaves "L" where the number should be.
TEST(Chart, TimesThatAreNotNumbersEndWithTheOrderError) {
  expectAll({
      {"indented after a comment", "# c\n  L 100\n", "!0"},
      {"indented after an empty line", "\n  L 100\n", "!0"},
      {"indented after a comment that follows an event", "L 100 # x\n  R 200\n", "L100 !100"},
      {"absolute word", "L 100\nR soon\n", "L100 !100"},
      {"relative word", "L 100\nR +soon\n", "L100 !100"},
      {"relative sign at the end", "L 100\nR +", "L100 !100"},
      {"letter and line feed at the end", "L 100\nR\n", "L100 !100"},
      {"lone minus", "L -\n", "!0"},
      {"negative absolute time", "L -5\n", "!-5"},
  });
}

// Clamping happens before the order check: 2147483648 becomes 2147483647, equal to the tick before
// it, and so is an order error. Relative sums clamp without one: 2147483000 + 1000 ends at
// 2147483647.
TEST(Chart, TimesBeyond32BitsSaturate) {
  expectAll({
      {"huge absolute", "L 99999999999999999999\n", "L2147483647"},
      {"absolute after the largest", "L 2147483647\nM 2147483648\n", "L2147483647 !2147483647"},
      {"relative sum above the range", "L 2147483000\nR +1000\n", "L2147483000 R2147483647"},
      {"relative sum below the range", "L +-2147483000\nR +-99999999999\n", "L-2147483000 R-2147483648"},
  });
}

TEST(Chart, NullFileReadsAsEmpty) {
  ChartReadResult result = readChart(nullptr);
  EXPECT_TRUE(result.events.empty());
  EXPECT_FALSE(result.orderError);
}

// Letters are case-sensitive: 'm' and 'V' give no note although 'M' and 'v' do.
TEST(Chart, LettersAndTheirNoteKinds) {
  const std::pair<char, NoteKind> table[] = {
      {'M', NoteKind::Middle},    {'L', NoteKind::Left},       {'R', NoteKind::Right},
      {'<', NoteKind::LeftChord}, {'>', NoteKind::RightChord}, {'v', NoteKind::OuterChord},
      {'m', NoteKind::None},      {'V', NoteKind::None},       {' ', NoteKind::None},
  };
  for (auto [letter, kind] : table) EXPECT_EQ(noteKindFor(letter), kind) << letter;
}

}  // namespace
