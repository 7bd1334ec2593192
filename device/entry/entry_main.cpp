// The process entry of a device program: parses the device's options,
// starts the device and hands over to the program's WinMain.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <device/options.h>
#include <device/window.h>

struct DeviceInstance {};

namespace {

// The program's own name is its file's: the device knows no program but the
// one it runs.
std::string programName(const char* argv0) {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) self = argv0 ? argv0 : "";
  return self.filename().string();
}

// One line on standard error: the program's name, then what is wrong, both
// shown as text whatever bytes they hold.
void report(const char* program, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", device::printable(program).c_str(), device::printable(message).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  device::Options configured;
  std::string error;
  if (!device::readConfigFile(device::configFilePath(), configured, error)) {
    report(argv[0], error);
    return 2;
  }
  device::ParseResult parsed = device::parseOptions(argc, argv, configured);
  if (!parsed.ok) {
    report(argv[0], parsed.error);
    std::fputs(device::usageText(programName(argv[0])).c_str(), stderr);
    return 2;
  }
  if (parsed.helpRequested) {
    std::fputs(device::usageText(programName(argv[0])).c_str(), stdout);
    return 0;
  }
  if (parsed.versionRequested) {
    // The version is the program's build's, given to this piece by its build.
    std::printf("%s %s\n", programName(argv[0]).c_str(), DEVICE_PROGRAM_VERSION);
    return 0;
  }
  if (!device::start(parsed.options, error)) {
    report(argv[0], error);
    return 2;
  }
  std::string commandLine;
  for (const std::string& argument : parsed.options.programArguments)
    commandLine += (commandLine.empty() ? "" : " ") + argument;
  // device::start set a UTF-8 character type, so this reads UTF-8.
  std::wstring wideLine(commandLine.size() + 1, L'\0');
  size_t length = std::mbstowcs(wideLine.data(), commandLine.c_str(), wideLine.size());
  wideLine.resize(length == static_cast<size_t>(-1) ? 0 : length);
  static DeviceInstance instance;
  int result = WinMain(&instance, nullptr, wideLine.data(), SW_SHOW);
  if (!device::stop(error)) {
    if (!error.empty()) report(argv[0], error);
    return 1;
  }
  return result;
}
