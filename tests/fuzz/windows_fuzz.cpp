// Any bytes as another device process's window listing: FindWindowW reads
// it, by the class and the title its first line names, and finds nothing,
// since no process of that listing answers.
#include <filesystem>

#include <device/window.h>

#include "state_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path folder = std::filesystem::path(fuzz::deviceHome()) / "windows";
  std::filesystem::create_directories(folder);
  // A pid that is never this process's, whose socket is never there.
  fuzz::writeFile((folder / "1.window").string(), data, size);
  std::vector<std::wstring> fields = fuzz::firstLineFields(data, size);
  const std::wstring className = fields.size() >= 2 ? fields[1] : L"Beatwick";
  const std::wstring title = fields.size() >= 3 ? fields[2] : L"Beatwick";
  if (FindWindowW(className.c_str(), nullptr) || FindWindowW(nullptr, title.c_str()) ||
      FindWindowW(className.c_str(), title.c_str()))
    __builtin_trap();
  return 0;
}
