// libkelvara.so shows exactly the exports of kelvara.h to its callers:
// nm's list of the library's defined dynamic symbols, demangled, against
// the interface's list.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/dynamic_symbols.h"

namespace {

// Holds the expected side of a two-way comparison with the library's dynamic symbols. Entries are
// matched as whole strings, so each must be spelled as the demangler prints it: const after the
// type it qualifies, typedefs resolved to the underlying type, one space after each comma. Every
// overload needs its own entry, as the two DDImage::draw lines show. Return types don't appear in
// these names, so a change to one goes unnoticed here.
const std::set<std::string> kExports = {
    // Display
    "DirectDrawInit(DeviceWindow*)",
    "DirectDrawDeInit()",
    "EraseScreen()",
    "FlipScreen()",
    "DDgetDC(DeviceDC**)",
    "DDreleaseDC(DeviceDC*)",
    // Surface images
    "DDImage::DDImage(wchar_t const*)",
    "DDImage::~DDImage()",
    "DDImage::operator=(DDImage const&)",
    "DDImage::getWidth()",
    "DDImage::getHeight()",
    "DDImage::draw(int, int, int, int)",
    "DDImage::draw(int, int, int, int, int, int, int, int)",
    "DDImage::drawFrame(int, int, int, int, int)",
    "DDImage::alphaDraw(int, int, int, int, int)",
    "DDImage::alphaDraw(int, int, int, int, int, int, int, int, int)",
    "DDImage::alphaDrawFrame(int, int, int, int, int, int)",
    "DDImage::restore()",
    // Text
    "DDprintText(int, int, wchar_t const*, unsigned int, DeviceGdiObject**)",
    "printText(DeviceDC*, int, int, int, int, wchar_t const*)",
    // GDI images
    "SimpleImage::SimpleImage(wchar_t const*)",
    "SimpleImage::~SimpleImage()",
    "SimpleImage::operator=(SimpleImage const&)",
    "SimpleImage::Draw(DeviceDC*, int, int, int, int)",
    "SimpleImage::ClipDraw(DeviceDC*, int, int, int, int)",
    "SimpleImage::StretchDraw(DeviceDC*, int, int, int, int)",
    "SimpleImage::Blend(DeviceDC*, int, int, int, int, int)",
    "Image::Image(wchar_t const*)",
    "Image::~Image()",
    "Image::operator=(Image const&)",
    "Image::Draw(DeviceDC*, int, int, int, int)",
    "Image::Draw(DeviceDC*, int, int)",
    // Music
    "DSSound::DSSound(wchar_t const*, DeviceWindow*, int)",
    "DSSound::~DSSound()",
    "DSSound::operator=(DSSound const&)",
    "DSSound::play()",
    "DSSound::stop()",
    "DirectShowInit(DeviceWindow*, int)",
    "DirectShowDeInit()",
    "DirectShowPlay()",
    "DirectShowPause()",
    "DirectShowStop()",
    "DirectShowGetEvent(int*, int*, int*)",
    "DirectShowFreeEvent(int, int, int)",
    "quickPlay(wchar_t const*)",
    // Sound effects, volume and LED
    "Sound::Sound(wchar_t const*)",
    "Sound::~Sound()",
    "Sound::operator=(Sound const&)",
    "Sound::play()",
    "IncreaseVolume()",
    "DecreaseVolume()",
    "startLed(int)",
    "stopLed(int)",
    // Logger and diagnostics
    "Logger::Logger(wchar_t const*)",
    "Logger::~Logger()",
    "Logger::operator=(Logger const&)",
    "Logger::log(wchar_t const*)",
    "Logger::log(int)",
    "Display(wchar_t const*)",
    "Display(int)",
    "Display(double)",
    "Display(wchar_t)",
    "getAppDir(wchar_t*)",
    "run(wchar_t const*, wchar_t const*)",
    // Calendar, ordering and geometry
    "LeapYear(int)",
    "MonthDays(int, int)",
    "IncreaseDay(SYSTEMTIME*)",
    "IncreaseDay(SYSTEMTIME*, int)",
    "DateBefore(SYSTEMTIME const*, SYSTEMTIME const*)",
    "BeforeInYear(SYSTEMTIME const*, SYSTEMTIME const*)",
    "contactBefore(IContact*, IContact*)",
    "stringBefore(wchar_t const*, wchar_t const*)",
    "insideBox(int, int, int, int, int, int)",
};

using test_support::definedDynamicSymbols;

TEST(Exports, LibraryShowsExactlyTheInterface) {
  // A set keeps one copy of each name: the complete-object and base-object variants of a
  // constructor or destructor demangle to the same text and so match a single entry.
  std::set<std::string> actual = definedDynamicSymbols(KELVARA_LIBRARY);
  // EXPECT rather than ASSERT lets one run report every mismatch. If the symbol list came back
  // empty, this loop would fail for each entry, while the next one would pass without checking
  // anything.
  for (const std::string& name : kExports) EXPECT_TRUE(actual.count(name)) << "missing export: " << name;
  // The opposite direction catches a helper that leaks out of the library with default visibility.
  for (const std::string& name : actual) EXPECT_TRUE(kExports.count(name)) << "not an export: " << name;
  // Pins the list itself: a name dropped from both the library and the list would pass both loops,
  // but leaves 72 here. An entry typed twice collapses in the set and adds nothing. Adding or
  // removing an export means changing this number too.
  EXPECT_EQ(kExports.size(), 73u);
}

}  // namespace
