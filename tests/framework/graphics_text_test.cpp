// Text output: DDprintText's settings, placement, colour and font in both
// depths, and printText's line breaking by character counts.
#include <gmock/gmock.h>

#include "framework/graphics_fixture.h"

namespace kelvara_test {
namespace {

using device::testing::startTrace;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;

// The call makes its settings on the back buffer's context itself, in a fixed order between GetDC
// and ReleaseDC. The settings must come before the output, since they affect only text written
// after them.
TEST(DDprintText, SetsBackgroundColourAndCentringForOneLine) {
  Display display;
  startTrace();
  DDprintText(120, 10, L"Hi there", 0x00123456, nullptr);
  auto steps = calls(
      {"GetDC", "SelectObject", "SetBkMode", "SetTextColor", "SetTextAlign", "ExtTextOutW", "ReleaseDC"});
  ASSERT_THAT(steps, SizeIs(6)) << "no font given: nothing is selected";
  EXPECT_THAT(steps[0], HasSubstr("GetDC("));
  // 1 is TRANSPARENT, so the picture behind the letters stays visible.
  EXPECT_THAT(steps[1], HasSubstr(", 1) -> "));
  EXPECT_THAT(steps[2], HasSubstr(", 0x123456) -> "));
  // 0x6 is TA_CENTER with the default top alignment: x is the middle of the line and y the top of
  // its cell.
  EXPECT_THAT(steps[3], HasSubstr(", 0x6) -> "));
  EXPECT_THAT(steps[4], HasSubstr(", 120, 10, 0x1, NULL, \"Hi there\", 8) -> TRUE"));
  EXPECT_THAT(steps[5], HasSubstr("ReleaseDC("));
}

TEST(DDprintText, SelectsTheFontForTheCallOnly) {
  Display display;
  LOGFONTW description = {};
  description.lfHeight = 30;
  HFONT font = CreateFontIndirectW(&description);
  ASSERT_NE(font, nullptr);
  startTrace();
  // The font is passed as a pointer to the handle, so null can stand for no font.
  DDprintText(120, 10, L"Hi", 0, &font);
  auto selections = calls({"SelectObject"});
  // One selection puts the font in and the other puts the previous one back. Without the second,
  // the font would still be in use and could not be deleted by its owner.
  ASSERT_THAT(selections, SizeIs(2));
  EXPECT_NE(selections[0], selections[1]) << "the previous font goes back";
  EXPECT_TRUE(DeleteObject(font)) << "the font is no longer selected anywhere";
}

// A context that was never obtained must not be released either, so both the output and the
// ReleaseDC are expected to be missing.
TEST(DDprintText, NothingIsDrawnWithoutTheBackBuffersContext) {
  Display display;
  startTrace();
  device::testing::failNext("GetDC", DDERR_SURFACEBUSY, 1);
  DDprintText(120, 10, L"Hi", 0, nullptr);
  EXPECT_THAT(calls({"ExtTextOutW", "ReleaseDC"}), IsEmpty());
}

// Null text counts as an empty string in both functions: a line of 0 characters is still written.
// For printText its place is the middle of the box, 10 + 120 = 130.
TEST(DDprintText, NoTextWritesAnEmptyLine) {
  Display display;
  HDC dc = CreateCompatibleDC(nullptr);
  startTrace();
  DDprintText(120, 10, nullptr, 0, nullptr);
  printText(dc, 10, 20, 240, 100, nullptr);
  EXPECT_THAT(calls({"ExtTextOutW"}),
              ElementsAre(HasSubstr(", 120, 10, 0x1, NULL, \"\", 0) -> "), HasSubstr(", 130, 20, 0x1, {")));
  DeleteDC(dc);
}

class DDprintTextPixels : public testing::TestWithParam<int> {
 protected:
  // The depth can be read here because the framework sets the parameter before it constructs the
  // fixture.
  Display display{GetParam()};
};

TEST_P(DDprintTextPixels, TextIsCentredOnXWithItsTopAtYInTheColour) {
  // Large and bold, so that whole pixels are covered and show the colour.
  LOGFONTW description = {};
  description.lfHeight = 40;
  description.lfWeight = FW_BOLD;
  HFONT font = CreateFontIndirectW(&description);
  // A narrow and a wide text share one x. If x were taken as the left edge, the wide one would end
  // up far off centre.
  for (const wchar_t* text : {L"I", L"WWWW"}) {
    display.paint(kWhite);
    DDprintText(120, 10, text, kRed, &font);
    // These start values describe an empty area: if no pixel differs from white, right stays below
    // left and the check after the scan fails.
    int left = 240, right = -1, top = 320;
    bool red = false;
    for (int y = 0; y < 80; ++y) {
      for (int x = 0; x < 240; ++x) {
        COLORREF c = display.pixel(x, y);
        if (sameColor(c, kWhite)) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        // One pixel of the pure colour is enough, since smoothed letter edges may blend with the
        // background.
        red = red || sameColor(c, kRed);
      }
    }
    ASSERT_GE(right, left) << "something was drawn";
    // The two pixels of tolerance leave room for the uneven blank margins of a letter.
    EXPECT_NEAR((left + right) / 2.0, 120.0, 2.0);
    EXPECT_GE(top, 10);
    EXPECT_LE(top, 20) << "the cell's top is y";
    EXPECT_TRUE(red);
  }
  DeleteObject(font);
}

// The generated names end in Depth16 and Depth32, so a failure shows its depth.
INSTANTIATE_TEST_SUITE_P(Depths, DDprintTextPixels, testing::Values(16, 32),
                         [](const testing::TestParamInfo<int>& info) {
                           return "Depth" + std::to_string(info.param);
                         });

// One written line: its left edge, its top and its characters.
struct Line {
  // printText works this out itself from the character count; it is a left edge, not a centre.
  int left;
  int top;
  std::string text;
};

struct PrintCase {
  const char* name;
  std::string text;
  std::vector<Line> lines;
};

std::string rep(char c, int n) {
  return std::string(static_cast<size_t>(n), c);
}

// Half the count is rounded down before it is multiplied: 33 characters give 16 × 8 = 128, so the
// line starts at 130 - 128 = 2. A broken line does not start left of the box, so 35 characters
// begin at 10 and not at -6. Lines are 15 pixels apart.
TEST(PrintText, BreaksLinesByCharacterCounts) {
  // A box at 10, 20 of 240 × 100: a line breaks at a space once longer than
  // 30 characters and inside a word once longer than 34; lines are centred
  // at 8 pixels a character around x + 120.
  const PrintCase cases[] = {
      {"empty text: one empty line", "", {{130, 20, ""}}},
      {"a space after 31 characters breaks and is dropped",
       rep('a', 31) + " bb",
       {{10, 20, rep('a', 31)}, {122, 35, "bb"}}},
      {"after only 30 it does not; the last line may start left of x",
       rep('a', 30) + " bb",
       {{2, 20, rep('a', 30) + " bb"}}},
      {"a word is cut into pieces of 35",
       rep('a', 80),
       {{10, 20, rep('a', 35)}, {10, 35, rep('a', 35)}, {90, 50, rep('a', 10)}}},
      {"a long word breaks at the last space, which starts the next line",
       rep('a', 10) + " " + rep('b', 30),
       {{90, 20, rep('a', 10)}, {10, 35, " " + rep('b', 30)}}},
      {"a leading space is no break point",
       " " + rep('a', 40),
       {{10, 20, " " + rep('a', 34)}, {106, 35, rep('a', 6)}}},
  };
  Display display;
  HDC dc = CreateCompatibleDC(nullptr);
  for (const PrintCase& c : cases) {
    SCOPED_TRACE(c.name);
    startTrace();
    device::testing::clearTrace();
    std::wstring text = wide(c.text);
    printText(dc, 10, 20, 240, 100, text.c_str());
    std::vector<testing::Matcher<std::string>> expected;
    for (const Line& line : c.lines) {
      std::string at = std::to_string(line.left) + ", " + std::to_string(line.top);
      // The clip rectangle starts at the line's own corner but ends at the box's: 10 + 240 = 250
      // and 20 + 100 = 120. The final number is the character count.
      expected.push_back(HasSubstr(", " + at + ", 0x1, {" + std::to_string(line.left) + "," +
                                   std::to_string(line.top) + ",250,120}, \"" + line.text + "\", " +
                                   std::to_string(line.text.size()) + ")"));
    }
    // The match covers number and order too, so an extra or a missing line fails the case.
    EXPECT_THAT(calls({"ExtTextOutW"}), ElementsAreArray(expected));
  }
  DeleteDC(dc);
}

// Colour, background, alignment and font are the caller's business: whatever the context holds
// when printText is called applies to its lines.
TEST(PrintText, SetsNoneOfTheContextsTextSettings) {
  Display display;
  HDC dc = CreateCompatibleDC(nullptr);
  startTrace();
  printText(dc, 0, 0, 240, 100, L"some words to write");
  EXPECT_THAT(calls({"SetBkMode", "SetTextColor", "SetTextAlign", "SelectObject"}), IsEmpty());
  DeleteDC(dc);
}

}  // namespace
}  // namespace kelvara_test
