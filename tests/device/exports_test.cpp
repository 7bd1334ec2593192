// libdevice.so shows its programs the platform calls, the device's process
// entry and its test interface, and nothing of its insides: nm's list of the
// library's defined dynamic symbols, demangled, against this list.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/dynamic_symbols.h"

namespace {

// Each entry must match nm's demangled text character for character. Typedefs are gone from it, so
// a window handle reads DeviceWindow* and a DWORD reads unsigned int, and plain functions show no
// return type. Neighbouring string literals join with nothing between them, so a name split over
// several lines needs its space at the end of a piece. The [abi:cxx11] tag belongs to the name:
// the compiler adds it to functions that return the newer std::string or something built from it.
// The order is free, since a set sorts, and the groups only help the reader.
const std::set<std::string> kExports = {
    // Windows, messages, the tick count and message boxes
    "AllKeys(int)",
    "BeginPaint(DeviceWindow*, PAINTSTRUCT*)",
    "CreateWindowExW(unsigned int, wchar_t const*, wchar_t const*, unsigned int, int, int, int, int, "
    "DeviceWindow*, void*, DeviceInstance*, void*)",
    "DefWindowProcW(DeviceWindow*, unsigned int, unsigned long, long)",
    "DestroyWindow(DeviceWindow*)",
    "DisableThreadLibraryCalls(DeviceInstance*)",
    "DispatchMessageW(MSG const*)",
    "EndPaint(DeviceWindow*, PAINTSTRUCT const*)",
    "FindWindowW(wchar_t const*, wchar_t const*)",
    "GetFocus()",
    "GetModuleFileNameW(DeviceInstance*, wchar_t*, unsigned int)",
    "GetSystemMetrics(int)",
    "GetTickCount()",
    "IsWindow(DeviceWindow*)",
    "LoadIconW(DeviceInstance*, int)",
    "LoadIconW(DeviceInstance*, wchar_t const*)",
    "MessageBoxW(DeviceWindow*, wchar_t const*, wchar_t const*, unsigned int)",
    "MoveWindow(DeviceWindow*, int, int, int, int, int)",
    "PeekMessageW(MSG*, DeviceWindow*, unsigned int, unsigned int, unsigned int)",
    "PostMessageW(DeviceWindow*, unsigned int, unsigned long, long)",
    "PostQuitMessage(int)",
    "RegisterClassW(WNDCLASSW const*)",
    "SHFullScreen(DeviceWindow*, unsigned int)",
    "SendMessageW(DeviceWindow*, unsigned int, unsigned long, long)",
    "SetCursor(DeviceCursor*)",
    "SetFocus(DeviceWindow*)",
    "SetForegroundWindow(DeviceWindow*)",
    "TranslateMessage(MSG const*)",
    // GDI
    "AlphaBlend(DeviceDC*, int, int, int, int, DeviceDC*, int, int, int, int, BLENDFUNCTION)",
    "CreateCompatibleBitmap(DeviceDC*, int, int)",
    "CreateCompatibleDC(DeviceDC*)",
    "CreateFontIndirectW(LOGFONTW const*)",
    "DeleteDC(DeviceDC*)",
    "DeleteObject(DeviceGdiObject*)",
    "ExtTextOutW(DeviceDC*, int, int, unsigned int, RECT const*, wchar_t const*, unsigned int, int const*)",
    "GetObject(DeviceGdiObject*, int, void*)",
    "GetPixel(DeviceDC*, int, int)",
    "GetStockObject(int)",
    "GetTextExtentPoint32W(DeviceDC*, wchar_t const*, int, SIZE*)",
    "SelectObject(DeviceDC*, DeviceGdiObject*)",
    "SetBkMode(DeviceDC*, int)",
    "SetPixel(DeviceDC*, int, int, unsigned int)",
    "SetTextAlign(DeviceDC*, unsigned int)",
    "SetTextColor(DeviceDC*, unsigned int)",
    "StretchBlt(DeviceDC*, int, int, int, int, DeviceDC*, int, int, int, int, unsigned int)",
    "TransparentImage(DeviceDC*, int, int, int, int, DeviceDC*, int, int, int, int, unsigned int)",
    // DirectDraw
    "DirectDrawCreate(GUID*, IDirectDraw**, IUnknown*)",
    // Shell images
    "SHLoadImageFile(wchar_t const*)",
    // COM
    "CoCreateInstance(GUID const&, IUnknown*, unsigned int, GUID const&, void**)",
    "CoInitializeEx(void*, unsigned int)",
    "CoUninitialize()",
    "device::registerComClass(GUID const&, IUnknown* (*)())",
    // Contacts
    "device::createContact(double)",
    // Sound and volume
    "PlaySound(wchar_t const*, DeviceInstance*, unsigned int)",
    "waveOutGetVolume(void*, unsigned int*)",
    "waveOutSetVolume(void*, unsigned int)",
    // LEDs
    "NLedSetDevice(unsigned int, void*)",
    // Registry
    "RegistryGetDWORD(DeviceRegistryRoot*, wchar_t const*, wchar_t const*, unsigned int*)",
    "RegistrySetDWORD(DeviceRegistryRoot*, wchar_t const*, wchar_t const*, unsigned int)",
    // Shell execution
    "ShellExecuteEx(SHELLEXECUTEINFO*)",
    // Dates
    "VariantTimeToSystemTime(double, SYSTEMTIME*)",
    // Files and formatting
    "_wfopen(wchar_t const*, wchar_t const*)",
    "wnsprintfW(wchar_t*, int, wchar_t const*, ...)",
    "wvnsprintfW(wchar_t*, int, wchar_t const*, __va_list_tag*)",
    // The process entry: options, config file, start and stop
    "device::configFilePath[abi:cxx11]()",
    "device::options()",
    "device::parseOptions(int, char const* const*, device::Options const&)",
    "device::printable[abi:cxx11](std::basic_string_view<char, std::char_traits<char> >)",
    "device::readConfigFile(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > "
    "const&, device::Options&, std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> "
    ">&)",
    "device::start(device::Options const&, std::__cxx11::basic_string<char, std::char_traits<char>, "
    "std::allocator<char> >&)",
    "device::stop()",
    "device::stop(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >&)",
    "device::usageText[abi:cxx11](std::basic_string_view<char, std::char_traits<char> >)",
    // The device's files, for its tools: a recorded run, the config file
    "device::config::defaultPath[abi:cxx11]()",
    "device::config::writeOption(std::__cxx11::basic_string<char, std::char_traits<char>, "
    "std::allocator<char> > "
    "const&, std::basic_string_view<char, std::char_traits<char> >, std::basic_string_view<char, "
    "std::char_traits<char> >, std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> "
    ">&)",
    "device::replay::parse(std::basic_string_view<char, std::char_traits<char> >, "
    "device::replay::Recording&, "
    "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >&)",
    // The test interface
    "device::testing::Session::Session()",
    "device::testing::Session::Session(device::Options)",
    "device::testing::Session::headlessOptions(int, int, int)",
    "device::testing::Session::~Session()",
    "device::testing::advance(unsigned int)",
    "device::testing::clearFaults()",
    "device::testing::clearTrace()",
    "device::testing::failNext(std::basic_string_view<char, std::char_traits<char> >, long, int)",
    "device::testing::ledOn(int)",
    "device::testing::liveDCs()",
    "device::testing::liveDirectDrawObjects()",
    "device::testing::liveGdiObjects()",
    "device::testing::liveSurfaces()",
    "device::testing::loseAllSurfaces()",
    "device::testing::loseSurface(IDirectDrawSurface*)",
    "device::testing::now()",
    "device::testing::setProgramFile(std::__cxx11::basic_string<char, std::char_traits<char>, "
    "std::allocator<char> > "
    "const&)",
    "device::testing::setModuleFileName(std::__cxx11::basic_string<wchar_t, std::char_traits<wchar_t>, "
    "std::allocator<wchar_t> > const&)",
    "device::testing::startTrace()",
    "device::testing::stopTrace()",
    "device::testing::traceCalls[abi:cxx11](std::basic_string_view<char, std::char_traits<char> >)",
    "device::testing::trace[abi:cxx11]()",
};

// Compares the two sets in both directions, so the list works as a contract. If GetPixel took a
// long in place of an int, the old text would be reported as a missing export and the new text as
// not an export. An added or changed exported function therefore needs its entry changed in the
// same step. Text such as __va_list_tag* is how one processor family spells a va_list, so the list
// is tied to that platform too.
TEST(DeviceExports, LibraryShowsExactlyThePlatformCallsAndTheDeviceInterface) {
  // DEVICE_LIBRARY comes from outside this file and must name the built library. The result is a
  // set of demangled texts, so symbols that demangle alike count once: a constructor can be
  // emitted in a complete-object and a base-object variant, yet Session::Session() needs a single
  // entry here.
  std::set<std::string> actual = test_support::definedDynamicSymbols(DEVICE_LIBRARY);
  // EXPECT and not ASSERT, so one run names each missing entry instead of stopping at the first.
  // This loop also guards against an empty result: if no symbols could be read, the loop after it
  // would have nothing to check and would pass, while this one fails for the whole list.
  for (const std::string& name : kExports) EXPECT_TRUE(actual.count(name)) << "missing export: " << name;
  // The other direction catches helpers that leak out of the library, such as an internal function
  // that was left with default visibility. The printed name is the exact text to add above when
  // the export is intended.
  for (const std::string& name : actual) EXPECT_TRUE(kExports.count(name)) << "not an export: " << name;
}

}  // namespace
