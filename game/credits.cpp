// The credits screen: the menu background with the credits lines, drawn on
// every frame of the Credits state until a tap ends the program.
#include <kelvara.h>

#include "credits.h"
#include "game.h"
#include "menu.h"
#include "stage.h"

namespace {

enum class Column { Middle, Left, Right, Bottom };

struct CreditLine {
  const wchar_t* text;
  Column column;
  int y;  // layout units below the credits offset; from the bottom for Bottom
  COLORREF colour;
};

constexpr COLORREF kHeading = 0x7878ff;
constexpr COLORREF kName = 0xffffff;
constexpr COLORREF kGrey = 0xc8c8c8;

// The spaces push a centred line of a column away from or toward the middle.
// The first line completes the second ("Brought / to you by:") in its colour.
constexpr CreditLine kCredits[] = {
    {L"Brought", Column::Middle, 100, 0xff9696},           {L"to you by:", Column::Middle, 113, 0xff9696},
    {L"Programming    ", Column::Left, 140, kHeading},     {L"Tamberlo    ", Column::Left, 155, kName},
    {L"    Graphics", Column::Right, 140, kHeading},       {L"    Oskel Varn", Column::Right, 155, kName},
    {L"Theme Song    ", Column::Left, 185, kHeading},      {L"wexlo    ", Column::Left, 200, kName},
    {L"    Special Thanks", Column::Right, 185, 0x78ff78}, {L"    Mirrowen", Column::Right, 200, kName},
    {L"    Dorvic ZLT", Column::Right, 215, kName},        {L"(tap to exit)", Column::Bottom, 40, kGrey},
    {L"Version 0.31", Column::Bottom, 15, kGrey},
};

int columnX(Column column, int width) {
  switch (column) {
    case Column::Left:
      return width / 3;
    case Column::Right:
      return (2 * width) / 3;
    default:
      return width / 2;
  }
}

}  // namespace

std::array<PlacedText, kCreditLines> creditsLayout(int width, int height, int scale) {
  static_assert(std::size(kCredits) == kCreditLines);
  const int c = menuOffset(width, height);
  std::array<PlacedText, kCreditLines> placed{};
  for (int i = 0; i < kCreditLines; ++i) {
    const CreditLine& line = kCredits[i];
    const int y = line.column == Column::Bottom ? height - line.y * scale : (c + line.y) * scale;
    placed[i] = {line.text, columnX(line.column, width), y, line.colour};
  }
  return placed;
}

void Game::drawCredits() {
  const Stage& stage = *gStage;
  if (stage.menuBackground) stage.menuBackground->draw(0, 0, stage.width, stage.height);
  for (const PlacedText& line : creditsLayout(stage.width, stage.height, stage.scale))
    DDprintText(line.x, line.y, line.text, line.colour, nullptr);
}
