// Opening the program's wide-character paths: `\` is read as `/`, the text
// goes to the file system as UTF-8.
#include <device/files.h>

#include "core/api_call.h"

namespace device {

std::string nativePath(const wchar_t* path) {
  std::string out = utf8(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

}  // namespace device

namespace {

FILE* openWide(const wchar_t* path, const wchar_t* mode) {
  std::string modeText = device::utf8(mode);
  if (!path || !mode || modeText.empty() || modeText.find_first_not_of("rwab+txe") != std::string::npos)
    return nullptr;
  // `t` (text) is the platform's; Linux streams are always text and binary alike.
  std::string plain;
  for (char c : modeText)
    if (c != 't') plain += c;
  return std::fopen(device::nativePath(path).c_str(), plain.c_str());
}

}  // namespace

FILE* _wfopen(const wchar_t* path, const wchar_t* mode) {
  // An injected fault opens nothing, whatever result it names: a made-up
  // stream would be followed by the caller.
  FILE* result = device::fault("_wfopen") ? nullptr : openWide(path, mode);
  return device::api::record(
      "_wfopen", result, [](FILE* f) { return f ? "FILE" : "NULL"; },
      [&] { return device::args(device::quoted(path), device::quoted(mode)); });
}
