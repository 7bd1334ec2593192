// Opening the program's wide-character paths: `\` is read as `/`, the text
// goes to the file system as UTF-8.
#include <device/files.h>

#include "core/trace.h"

namespace device {

std::string nativePath(const wchar_t* path) {
  std::string out = utf8(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

}  // namespace device

FILE* _wfopen(const wchar_t* path, const wchar_t* mode) {
  FILE* result = nullptr;
  std::string modeText = device::utf8(mode);
  if (auto f = device::fault("_wfopen")) {
    (void)f;
  } else if (path && mode && !modeText.empty() &&
             modeText.find_first_not_of("rwab+txe") == std::string::npos) {
    // `t` (text) is the platform's; Linux streams are always text and binary alike.
    std::string plain;
    for (char c : modeText)
      if (c != 't') plain += c;
    result = std::fopen(device::nativePath(path).c_str(), plain.c_str());
  }
  if (device::tracing())
    device::traceCall("_wfopen", device::quoted(path) + ", " + device::quoted(mode),
                      result ? "FILE" : "NULL");
  return result;
}
